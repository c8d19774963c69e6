#pragma once
// Little-endian integers of the publisher's binary files (chunk indexes, chunk packs, block
// sums): written byte by byte, so the files read the same on every machine.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace net {

// Appends the width low bytes of value, lowest first.
inline void putLittleEndian(std::string& out, std::uint64_t value, int width) {
    for (int i = 0; i < width; ++i)
        out.push_back(static_cast<char>((value >> (8 * i)) & 0xff));
}

// The width bytes at bytes[at], lowest first; the caller has checked they are there.
inline std::uint64_t getLittleEndian(std::string_view bytes, std::size_t at, int width) {
    std::uint64_t value = 0;
    for (int i = width - 1; i >= 0; --i)
        value = (value << 8) | static_cast<unsigned char>(bytes[at + static_cast<std::size_t>(i)]);
    return value;
}

}  // namespace net
