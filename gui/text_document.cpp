/*
 * Decodes a widget's text to code points once, then answers style lookups for the ids its markup
 * names. The tag parser works on the decoded code points, so the positions it takes and returns
 * are code-point indices, not byte offsets.
 */
#include "gui/text_document.h"

#include <limits>
#include <stdexcept>

#include "gui/utf8.h"

TextDocument::TextDocument(const std::string& text, std::int32_t alignment,
                           std::map<std::int32_t, TextStyle> styles)
    : text_(text),
      codepoints_(decodeUtf8(text)),
      styles_(std::move(styles)),
      alignment_(alignment) {}

// The reference points into the style map, so a later setStyle for the same id changes what it
// shows.
const TextStyle& TextDocument::style(std::int32_t id) const {
    // Style 0 is the fallback for every id, so it has to be the lowest one.
    if (styles_.empty() || styles_.begin()->first != 0)
        throw std::out_of_range("invalid map<K, T> key");
    const auto found = styles_.find(id);
    return found != styles_.end() ? found->second : styles_.begin()->second;
}

GraphicsFont* TextDocument::styleFont(std::int32_t id) const {
    return style(id).font.get();
}

std::uint32_t TextDocument::styleColor(std::int32_t id) const {
    return style(id).color;
}

bool parseStyleTag(const std::u32string& codepoints, std::size_t at, std::int32_t& id,
                   std::size_t& end) {
    if (at >= codepoints.size() || codepoints[at] != U'<')
        return false;
    std::size_t i = at + 1;
    bool negative = false;
    if (i < codepoints.size() && (codepoints[i] == U'-' || codepoints[i] == U'+')) {
        negative = codepoints[i] == U'-';
        ++i;
    }
    std::int64_t value = 0;
    std::size_t digits = 0;
    for (; i < codepoints.size() && codepoints[i] >= U'0' && codepoints[i] <= U'9'; ++i) {
        value = value * 10 + (codepoints[i] - U'0');
        // Testing after each digit keeps value far below the 64-bit limit, however long the number
        // is.
        if (value > std::numeric_limits<std::int32_t>::max())
            return false;
        ++digits;
    }
    if (digits == 0 || i >= codepoints.size() || codepoints[i] != U'>')
        return false;
    id = static_cast<std::int32_t>(negative ? -value : value);
    // This is the index of the '>', 3 for "<12>" at 0, so scanning resumes at end + 1.
    end = i;
    return true;
}
