#pragma once
// Content-defined chunks: cut points that depend only on the bytes just before them, so an
// insertion or a deletion moves only the chunks around it and the rest of a file is cut as
// before. A rolling gear hash with normalised chunking: no cut in a chunk's first kMinChunk
// bytes, a strict test up to kAverageChunk and a looser one after it, and a cut at kMaxChunk
// at the latest. The publisher's index and the updater's cut of an old file must agree, so
// every constant here is part of the chunk index's format (its version).

#include <cstddef>
#include <cstdint>

namespace net {

inline constexpr std::uint32_t kMinChunk = 16 * 1024;
inline constexpr std::uint32_t kAverageChunk = 64 * 1024;
inline constexpr std::uint32_t kMaxChunk = 256 * 1024;

// Smaller files get no index and are always fetched whole: an index, the cut of an old copy
// and the ranges would save little.
inline constexpr std::uint64_t kChunkedFileMinSize = 4 * 1024 * 1024;

// Cuts a stream fed in pieces of any size; the cut points do not depend on the pieces.
class Chunker {
public:
    // Takes bytes of data until a chunk ends or data does; answers how many it took. cut
    // tells whether the current chunk ended with the last byte taken. The stream's last
    // chunk is whatever is pending when it ends.
    std::size_t scan(const unsigned char* data, std::size_t size, bool& cut);

    // Bytes of the current chunk taken so far.
    std::uint32_t pending() const { return pending_; }

private:
    std::uint64_t fingerprint_ = 0;
    std::uint32_t pending_ = 0;
};

}  // namespace net
