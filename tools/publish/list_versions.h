#pragma once
// The order of a branch's lists: every list written for a branch (publish, rollback, resign)
// carries a version one above the highest of any list of that branch in the tree, so an
// updater that recorded one can refuse every list before it.

#include <filesystem>
#include <string>

#include "tools/publish/failure.h"
#include "tools/publish/manifest_json.h"
#include "tools/publish/published_tree.h"

namespace publish {

// The envelope of the next list of branch: the product, the branch, releaseId and the
// version after the highest of the live list and the branch's history. A list of the branch
// that cannot be read fails the run (its version is unknown); one without a version counts 0.
bool nextListEnvelope(const std::filesystem::path& tree, const std::string& branch,
                      const std::string& releaseId, ListEnvelope& envelope, Failure& failure,
                      const std::string& product = kDefaultProduct);

}  // namespace publish
