#pragma once
// What a file download asks of the transfer, and what it hands back.

#include <cstdint>
#include <optional>
#include <string>

namespace net {

enum class DigestKind { kMd5, kSha256 };

struct FileRequest {
    DigestKind digest = DigestKind::kMd5;  // the one computed while the body is written
    // The file's size when the list gives it: neither the body nor the file may grow beyond.
    std::optional<std::uint64_t> maxBytes;
    // With maxBytes: what the destination already holds is kept (hashed first) and only the
    // rest is asked for, and what arrived stays when the transfer breaks. Without maxBytes
    // nothing is resumed.
    bool resume = false;
};

struct FileResult {
    std::string digestHex;    // lower-case hexadecimal digits of the whole file
    std::uint64_t bytes = 0;  // the file's length
};

}  // namespace net
