#include "tools/publish/list_versions.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <system_error>
#include <vector>

#include "tools/publish/release_history.h"
#include "tools/publish/tree_access.h"

namespace publish {

namespace fs = std::filesystem;

bool nextListEnvelope(const fs::path& tree, const std::string& branch, const std::string& releaseId,
                      ListEnvelope& envelope, Failure& failure, const std::string& product) {
    std::vector<fs::path> lists;
    std::error_code code;
    if (fs::exists(manifestPath(tree, branch, product), code))
        lists.push_back(manifestPath(tree, branch, product));
    for (const HistoryEntry& entry : readHistory(historyFolder(tree, branch, product)))
        lists.push_back(entry.path);
    std::uint64_t highest = 0;
    for (const fs::path& list : lists) {
        std::vector<ManifestEntry> entries;
        ListEnvelope read;
        if (!readList(list, entries, read, failure)) {
            failure.message += " (the branch's next list version needs every list's)";
            return false;
        }
        highest = std::max(highest, read.version);
    }
    if (highest == std::numeric_limits<std::uint64_t>::max())
        return failure.set(ExitCode::BadRelease,
                           "branch " + branch + " has a list with the highest version there is");
    envelope = {};
    envelope.releaseId = releaseId;
    envelope.product = product;
    envelope.branch = branch;
    envelope.version = highest + 1;
    return true;
}

}  // namespace publish
