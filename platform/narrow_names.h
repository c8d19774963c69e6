#pragma once
// File names as narrow text in the system's own encoding for them: the ANSI code page on
// Windows (not UTF-8), the bytes themselves on Linux. The names of a release's list become
// paths this way, and paths become log text. No state; any thread; never throws.

#include <filesystem>
#include <string>
#include <string_view>

namespace platform {

// False, path untouched, when the bytes are no text in that encoding.
bool pathFromNarrow(std::string_view narrow, std::filesystem::path& path);

// False, narrow untouched, when a character of the path has no form in that encoding (on
// Windows one outside the code page, or half of a surrogate pair): never a look-alike.
bool narrowFromPath(const std::filesystem::path& path, std::string& narrow);

}  // namespace platform
