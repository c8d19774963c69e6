#include "platform/file_names.h"

#include <windows.h>

#include <algorithm>

#include "platform/windows/text_conversion.h"

namespace platform {

std::string fileNameKey(std::string_view name) {
    std::wstring wide = wideFromUtf8(std::string(name));
    if (wide.empty())
        return {};
    // NTFS compares names by their upper-case form; the invariant mapping is the closest a
    // program can come to the volume's own table.
    const int length = static_cast<int>(wide.size());
    std::wstring upper(wide.size(), L'\0');
    // This mapping goes character by character and keeps the length, so "a.Txt" becomes "A.TXT" in
    // a buffer of the same size. On any other outcome the name keeps its own case.
    if (LCMapStringW(LOCALE_INVARIANT, LCMAP_UPPERCASE, wide.data(), length, upper.data(),
                     length) != length)
        upper = wide;
    const int size =
        WideCharToMultiByte(CP_UTF8, 0, upper.data(), length, nullptr, 0, nullptr, nullptr);
    std::string key(static_cast<std::size_t>(size > 0 ? size : 0), '\0');
    WideCharToMultiByte(CP_UTF8, 0, upper.data(), length, key.data(), size, nullptr, nullptr);
    return key;
}

char32_t lowerCaseLetter(char32_t point) {
    if (point > 0x10FFFF || (point >= 0xD800 && point <= 0xDFFF))
        return point;
    wchar_t units[2];
    int length = 1;
    if (point < 0x10000) {
        units[0] = static_cast<wchar_t>(point);
    } else {
        units[0] = static_cast<wchar_t>(0xD800 + ((point - 0x10000) >> 10));
        units[1] = static_cast<wchar_t>(0xDC00 + ((point - 0x10000) & 0x3FF));
        length = 2;
    }
    wchar_t lower[2];
    if (LCMapStringW(LOCALE_INVARIANT, LCMAP_LOWERCASE, units, length, lower, length) != length)
        return point;
    if (length == 1)
        return lower[0];
    return 0x10000 + ((static_cast<char32_t>(lower[0]) - 0xD800) << 10) +
           (static_cast<char32_t>(lower[1]) - 0xDC00);
}

EntryKind entryKind(const std::filesystem::path& path) {
    // For a symbolic link these are the attributes of the link itself, so a link whose target is
    // gone still answers kLink.
    const DWORD attributes = GetFileAttributesW(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES)
        return EntryKind::kMissing;
    return (attributes & FILE_ATTRIBUTE_REPARSE_POINT) ? EntryKind::kLink : EntryKind::kOther;
}

bool isSoleRegularFile(const std::filesystem::path& path) {
    // The entry itself: a reparse point is opened, not what it leads to.
    HANDLE file = CreateFileW(
        path.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
        nullptr, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    BY_HANDLE_FILE_INFORMATION information{};
    const BOOL known = GetFileInformationByHandle(file, &information);
    const bool disk = GetFileType(file) == FILE_TYPE_DISK;
    CloseHandle(file);
    constexpr DWORD kNotAFile =
        FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DEVICE;
    return known && disk && !(information.dwFileAttributes & kNotAFile) &&
           information.nNumberOfLinks == 1;
}

std::size_t nameLimit(const std::filesystem::path& folder) {
    wchar_t volume[MAX_PATH + 1] = {};
    DWORD limit = 0;
    if (GetVolumePathNameW(folder.c_str(), volume, MAX_PATH + 1) &&
        GetVolumeInformationW(volume, nullptr, 0, nullptr, &limit, nullptr, nullptr, 0) &&
        limit > 0)
        return limit;
    return 255;
}

std::filesystem::path cutNameToFit(const std::filesystem::path& name, std::size_t suffixUnits,
                                   std::size_t limit) {
    const std::wstring& text = name.native();
    if (suffixUnits >= limit)
        return {};
    std::size_t keep = std::min(text.size(), limit - suffixUnits);
    // Never half of a surrogate pair.
    if (keep > 0 && keep < text.size() && text[keep] >= 0xDC00 && text[keep] <= 0xDFFF)
        --keep;
    return text.substr(0, keep);
}

bool writeNewFile(const std::filesystem::path& path, std::string_view content) {
    HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    DWORD written = 0;
    const BOOL ok =
        WriteFile(file, content.data(), static_cast<DWORD>(content.size()), &written, nullptr) &&
        written == content.size();
    const BOOL closed = CloseHandle(file);
    // The name is ours (CREATE_NEW): a file left short on a full disk would stay behind.
    if (!(ok && closed))
        DeleteFileW(path.c_str());
    return ok && closed;
}

}  // namespace platform
