/*
 * Decodes in one pass: the lead byte gives the sequence length and the top bits, and each
 * continuation byte adds six more.
 */
#include "gui/utf8.h"

#include <cstdint>

std::u32string decodeUtf8(const std::string& text) {
    std::u32string out;
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        const auto lead = static_cast<std::uint8_t>(text[i]);
        std::size_t length = 0;
        char32_t value = 0;
        if (lead < 0x80) {
            length = 1;
            value = lead;
        } else if ((lead & 0xE0) == 0xC0) {
            length = 2;
            value = lead & 0x1F;
        } else if ((lead & 0xF0) == 0xE0) {
            length = 3;
            value = lead & 0x0F;
        } else if ((lead & 0xF8) == 0xF0) {
            length = 4;
            value = lead & 0x07;
        } else {
            ++i;  // a continuation byte or an invalid lead cannot start a sequence
            continue;
        }
        std::size_t j = 1;
        for (; j < length && i + j < text.size(); ++j) {
            const auto next = static_cast<std::uint8_t>(text[i + j]);
            if ((next & 0xC0) != 0x80)
                break;
            // E2 82 AC grows from 0x2 to 0x82 to 0x20AC.
            value = (value << 6) | (next & 0x3F);
        }
        if (j == length)
            out.push_back(value);
        // j counts accepted bytes only, so the byte that broke a sequence is read again as a lead:
        // C3 41 still yields 'A'.
        i += j;
    }
    return out;
}
