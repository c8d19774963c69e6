#pragma once
// A response sink in front of another that checks the chunks of a range while they stream:
// each chunk's SHA-256 is compared at its last byte, so a range is verified without reading
// it back from the file it went into. Same thread as the transfer that feeds it.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "net/chunk_index.h"
#include "net/response_sink.h"
#include "net/sha256.h"

class ChunkCheckSink final : public ResponseSink {
public:
    // chunks: those the range holds, in order and adjacent, from its first byte. copy, when
    // set, is also given the bytes of a 206 once next took them. next and copy must outlive
    // this sink (all live for one request).
    ChunkCheckSink(ResponseSink& next, std::vector<net::FileChunk> chunks,
                   ResponseSink* copy = nullptr);

    // Forwards; only a 206 is checked (a 200 is the whole file, which its own digest checks;
    // the body of another status is no content).
    bool begin(long httpCode, const std::string& contentRange) override;

    // Forwards the bytes once they are checked as far as they go; a chunk that differs from
    // its digest, or bytes past the last chunk, end the transfer (logged).
    bool write(const char* data, std::size_t size) override;

    // Whether a 206 came and every chunk arrived whole and right.
    bool allChecked() const { return checking_ && !refused_ && next_ == chunks_.size(); }

private:
    ResponseSink& sink_;
    ResponseSink* const copy_;
    const std::vector<net::FileChunk> chunks_;
    net::Sha256 digest_;          // of the chunk being received
    std::size_t next_ = 0;        // the chunk being received
    std::uint64_t received_ = 0;  // bytes of it so far
    bool checking_ = false;
    bool refused_ = false;  // a write was refused: so is every later one
};
