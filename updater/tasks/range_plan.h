#pragma once
// The requests that fetch a set of byte ranges: ranges that touch, overlap or lie closer than
// a gap are asked for as one, since a gap that small costs less to fetch than a request of its
// own (its headers and a round trip).

#include <cstdint>
#include <vector>

#include "net/file_request.h"

namespace updater::tasks {

// The ranges, in any order, merged into as few as the gap allows, in file order: two ranges
// become one when at most gap bytes lie between them.
std::vector<net::ByteRange> mergeRanges(std::vector<net::ByteRange> ranges, std::uint64_t gap);

}  // namespace updater::tasks
