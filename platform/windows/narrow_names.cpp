/*
 * Converts between paths and text in the system's ANSI code page, refusing names that the code
 * page cannot express. Both directions measure first, then convert, and change the output only on
 * success.
 */
#include "platform/narrow_names.h"

#include <windows.h>

namespace platform {

bool pathFromNarrow(std::string_view narrow, std::filesystem::path& path) {
    // The conversion calls treat a length of zero as an error, so empty input is handled apart.
    if (narrow.empty()) {
        path.clear();
        return true;
    }
    const int size = static_cast<int>(narrow.size());
    // With MB_ERR_INVALID_CHARS a malformed byte sequence fails instead of turning into a
    // replacement character.
    const int length =
        MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, narrow.data(), size, nullptr, 0);
    if (length <= 0)
        return false;
    std::wstring wide(static_cast<std::size_t>(length), L'\0');
    if (MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, narrow.data(), size, wide.data(),
                            length) != length)
        return false;
    path = std::filesystem::path(std::move(wide));
    return true;
}

bool narrowFromPath(const std::filesystem::path& path, std::string& narrow) {
    const std::wstring& wide = path.native();
    if (wide.empty()) {
        narrow.clear();
        return true;
    }
    const int length = static_cast<int>(wide.size());
    // UTF-8 as the code page takes neither best-fit flags nor a default-character report.
    const bool utf8 = GetACP() == CP_UTF8;
    // Without these flags a character could silently become a similar one, or an unpaired
    // surrogate a replacement character, and the text would name another file.
    const DWORD flags = utf8 ? WC_ERR_INVALID_CHARS : WC_NO_BEST_FIT_CHARS;
    BOOL usedDefault = FALSE;
    BOOL* const report = utf8 ? nullptr : &usedDefault;
    const int size =
        WideCharToMultiByte(CP_ACP, flags, wide.data(), length, nullptr, 0, nullptr, report);
    // usedDefault is set when a character had no equivalent and a default stood in for it; under
    // UTF-8 it stays FALSE and the flag alone rejects bad input.
    if (size <= 0 || usedDefault)
        return false;
    std::string text(static_cast<std::size_t>(size), '\0');
    if (WideCharToMultiByte(CP_ACP, flags, wide.data(), length, text.data(), size, nullptr,
                            report) != size ||
        usedDefault)
        return false;
    narrow = std::move(text);
    return true;
}

}  // namespace platform
