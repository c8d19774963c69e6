/*
 * Converts between UTF-8 and UTF-16 with two Win32 calls per direction: the first, given no
 * buffer, returns the length needed, and the second fills a string of that size.
 */
#include "platform/windows/text_conversion.h"

#include <windows.h>

namespace platform {

std::wstring wideFromUtf8(const std::string& text) {
    // The Win32 call treats an input length of zero as an error, so empty text returns early.
    if (text.empty())
        return {};
    const int length =
        MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    // With an explicit input length no terminator is counted: the three bytes of a euro sign give
    // length 1.
    std::wstring wide(static_cast<std::size_t>(length), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(),
                        length);
    return wide;
}

std::string utf8FromWide(const std::wstring& text) {
    if (text.empty())
        return {};
    const int size = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                                         nullptr, 0, nullptr, nullptr);
    std::string narrow(static_cast<std::size_t>(size > 0 ? size : 0), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), narrow.data(), size,
                        nullptr, nullptr);
    return narrow;
}

}  // namespace platform
