#pragma once
// The rules a release file name must follow so that every client can install it: Windows'
// limits on names, one spelling per name when case is ignored, UTF-8, and the names the
// updater keeps for its own files in an installation.

#include <string>
#include <vector>

namespace publish {

// The rule name breaks, or empty when it breaks none. name is '/'-separated and relative.
std::string nameRuleBroken(const std::string& name);

// The first pair of names (a file or one of its folders) that differ only in case, as
// "a and B"; empty when there is none. names are the release's files and --remove paths,
// valid UTF-8 (nameRuleBroken passed).
std::string caseCollision(const std::vector<std::string>& names);

}  // namespace publish
