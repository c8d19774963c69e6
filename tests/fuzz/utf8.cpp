// UTF-8 decoding of the widgets' texts.

#include "gui/utf8.h"

#include <cstddef>
#include <cstdint>
#include <string>

#include "tests/fuzz/fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    const std::u32string decoded = decodeUtf8(text);
    FUZZ_CHECK(decoded.size() <= text.size());
    bool ascii = true;
    // Read as unsigned: with a signed char, bytes from 0x80 up would be negative and pass for
    // ASCII.
    for (unsigned char c : text)
        ascii = ascii && c < 0x80;
    // ASCII bytes decode to their own values, so widening them gives the expected text.
    if (ascii)
        FUZZ_CHECK(decoded == std::u32string(text.begin(), text.end()));
    for (char32_t c : decoded)
        FUZZ_CHECK(c < 0x200000);  // at most 21 bits: a four-byte sequence
    return 0;
}
