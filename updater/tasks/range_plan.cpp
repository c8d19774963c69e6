#include "updater/tasks/range_plan.h"

#include <algorithm>

namespace updater::tasks {

std::vector<net::ByteRange> mergeRanges(std::vector<net::ByteRange> ranges, std::uint64_t gap) {
    std::sort(ranges.begin(), ranges.end(),
              [](const net::ByteRange& a, const net::ByteRange& b) { return a.first < b.first; });
    std::vector<net::ByteRange> merged;
    for (const net::ByteRange& range : ranges) {
        // last + 1 + gap cannot overflow: a range lies inside a file.
        if (!merged.empty() && range.first <= merged.back().last + 1 + gap)
            merged.back().last = std::max(merged.back().last, range.last);
        else
            merged.push_back(range);
    }
    return merged;
}

}  // namespace updater::tasks
