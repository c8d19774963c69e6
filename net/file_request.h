#pragma once
// What a file download asks of the transfer, and what it hands back.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "net/chunk_index.h"
#include "net/chunk_pack.h"
#include "net/response_sink.h"

namespace net {

enum class DigestKind { kMd5, kSha256 };

// Bytes first..last of a file, both included.
struct ByteRange {
    std::uint64_t first = 0;
    std::uint64_t last = 0;
};

struct FileRequest {
    DigestKind digest = DigestKind::kMd5;  // the one computed while the body is written
    // The file's size when the list gives it: neither the body nor the file may grow beyond.
    std::optional<std::uint64_t> maxBytes;
    // With maxBytes: what the destination already holds is kept (hashed first) and only the
    // rest is asked for, and what arrived stays when the transfer breaks. Without maxBytes
    // nothing is resumed.
    bool resume = false;
    // With maxBytes (the whole file's size): only these bytes are asked for and written at
    // their place in the destination, which must exist and is never deleted; the answer must
    // be a 206 for exactly them. A server without ranges answers 200: the request fails
    // before any of that body is written, with FileResult::rangeIgnored.
    std::optional<ByteRange> range;
    // Of a range: the chunks it holds, in order from its first byte. Each is checked against
    // its SHA-256 while it streams (net/chunk_check_sink.h); a chunk that differs fails the
    // request, and a 206 succeeds only with every chunk there and right.
    std::vector<FileChunk> rangeChunks;
    // With rangeChunks: also given each byte of a 206 once the destination took it, in order,
    // on the transfer's thread (the requester's; it outlives the request). Nothing of a 200.
    ResponseSink* rangeCopy = nullptr;
    // With rangeChunks: the same chunks as stored in the file's chunk pack (net/chunk_pack.h)
    // of packSize bytes, fetched instead from the url (the pack's): the pack's range is asked
    // for and each chunk decompressed as it streams, then checked and written as the range's.
    std::vector<PackedChunk> packedChunks;
    std::uint64_t packSize = 0;
    // With maxBytes: the body is the content as one zstd frame of at most this many bytes,
    // decompressed as it streams into the destination, which holds the decompressed bytes
    // (hashed and capped by maxBytes). Never resumed: the destination starts empty, and with
    // resume what was decompressed stays when the transfer breaks (a beginning of the file).
    std::optional<std::uint64_t> compressedBytes;
};

struct FileResult {
    std::string digestHex;    // lower-case hexadecimal digits of the whole file
    std::uint64_t bytes = 0;  // the file's length
    // Of a ranged request, always false (a whole file is refused); of a range, the length is
    // its bytes' and no digest is taken (its chunks were checked as they came).
    bool whole = true;
    // Of a failed ranged request: the server answered with the whole file (200), so it does
    // not honour ranges and no other range of it is worth asking for.
    bool rangeIgnored = false;
    // Of a failed request: a write failed for lack of room; what arrived was deleted.
    bool diskFull = false;
    // Of a failed request: the destination could not be opened (logged), so nothing was
    // asked for and no later attempt would do better.
    bool unwritable = false;
    // Of a failed compressed request: the body was not one frame of the content within its
    // size (not a frame, too long, or decompressing beyond maxBytes); nothing of it was kept.
    bool badFrame = false;
};

}  // namespace net
