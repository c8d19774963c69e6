// The PNG decoder of the built-in images, into surfaces of a display-free context. A
// decoded image is uploaded whole: the upload reads width x height pixels from the decoder's
// buffer, which AddressSanitizer checks.
//
// Every chunk's checksum is set right before decoding: libpng refuses a chunk whose checksum
// is wrong, so mutated inputs would otherwise never get past the first chunk they change.

#include <zlib.h>

#include <cstddef>
#include <cstdint>
#include <vector>

#include "graphics/abstract_surface.h"
#include "graphics/load_memory.h"
#include "tests/graphics/fake_graphics.h"

namespace {

std::uint32_t read32(const std::uint8_t* at) {
    return (std::uint32_t{at[0]} << 24) | (std::uint32_t{at[1]} << 16) |
           (std::uint32_t{at[2]} << 8) | at[3];
}

void fixChecksums(std::vector<std::uint8_t>& png) {
    std::size_t at = 8;  // after the signature
    while (at + 12 <= png.size()) {
        const std::uint32_t length = read32(&png[at]);
        if (length > png.size() - at - 12)
            return;
        const std::uint8_t* typeAndData = &png[at + 4];
        const auto crc = static_cast<std::uint32_t>(crc32(0, typeAndData, 4 + length));
        std::uint8_t* out = &png[at + 8 + length];
        for (int i = 0; i < 4; ++i)
            out[i] = static_cast<std::uint8_t>(crc >> (24 - 8 * i));
        at += 12 + length;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static fake::Context context;
    std::vector<std::uint8_t> png(data, data + size);
    fixChecksums(png);
    loadMemory(&context, png.data(), png.size());
    return 0;
}
