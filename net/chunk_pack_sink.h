#pragma once
// A response sink for a range of a chunk pack (net/chunk_pack.h): it takes the pack's 206 for
// exactly the bytes asked, splits the body at the stored chunks, decompresses each frame (a
// chunk stored as it is passes unchanged), and hands the next sink the file's bytes as a 206
// for the file's range those chunks cover. A frame must decompress to exactly its chunk's
// length; its bytes are checked after this, by the chunks' SHA-256. Same thread as the
// transfer that feeds it.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "net/chunk_index.h"
#include "net/chunk_pack.h"
#include "net/response_sink.h"

namespace net {

class ZstdDecodeSink;

class ChunkPackSink final : public ResponseSink {
public:
    // chunks and packed: the same chunks, in order and adjacent, of the file and of the pack.
    // next must outlive this sink (both live for one request).
    ChunkPackSink(ResponseSink& next, std::vector<FileChunk> chunks,
                  std::vector<PackedChunk> packed, std::uint64_t fileSize, std::uint64_t packSize);
    ~ChunkPackSink() override;

    // A 206 for exactly the pack's range goes on as one for the file's range; a 200 (the
    // whole pack) is refused (rangeIgnored), any other 206 too; another status goes on as it
    // is (its body is no content).
    bool begin(long httpCode, const std::string& contentRange) override;

    // Splits, decompresses and forwards; a frame that is not its chunk, or bytes past the last
    // chunk, end the transfer (logged).
    bool write(const char* data, std::size_t size) override;

    bool rangeIgnored() const { return rangeIgnored_; }

private:
    class BodyOnly;
    bool endChunk();

    ResponseSink& next_;
    std::unique_ptr<BodyOnly> body_;  // next_ without its begin, for the frames' output
    const std::vector<FileChunk> chunks_;
    const std::vector<PackedChunk> packed_;
    const std::uint64_t fileSize_;
    const std::uint64_t packSize_;
    std::unique_ptr<ZstdDecodeSink> frame_;  // of the chunk being received, when a frame
    std::size_t nextChunk_ = 0;              // the chunk being received
    std::uint64_t received_ = 0;             // of its stored bytes so far
    bool packAnswer_ = false;                // a 206 for the pack's range came
    bool rangeIgnored_ = false;
    bool failed_ = false;
};

}  // namespace net
