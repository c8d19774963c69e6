#include "platform/own_file.h"

#include <windows.h>

#include <algorithm>

namespace platform {
namespace {

HANDLE handleOf(std::intptr_t native) {
    return reinterpret_cast<HANDLE>(native);
}

}  // namespace

OwnFile::~OwnFile() {
    close();
}

bool OwnFile::open(const std::filesystem::path& path, Open how) {
    close();
    // The entry itself (a reparse point is opened, not followed); shared for reading and
    // writing as another worker may write other ranges of it. Never emptied on opening: only
    // once it is known to be ours alone.
    const HANDLE file = CreateFileW(
        path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
        how == Open::kEmpty ? OPEN_ALWAYS : OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    native_ = reinterpret_cast<std::intptr_t>(file);
    BY_HANDLE_FILE_INFORMATION information{};
    if (GetFileType(file) != FILE_TYPE_DISK || !GetFileInformationByHandle(file, &information) ||
        (information.dwFileAttributes &
         (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DEVICE)) ||
        information.nNumberOfLinks != 1 || (how == Open::kEmpty && !truncate(0))) {
        const DWORD error = GetLastError();
        close();
        SetLastError(error);
        return false;
    }
    return true;
}

bool OwnFile::size(std::uint64_t& bytes) const {
    LARGE_INTEGER length{};
    if (!isOpen() || !GetFileSizeEx(handleOf(native_), &length))
        return false;
    bytes = static_cast<std::uint64_t>(length.QuadPart);
    return true;
}

bool OwnFile::truncate(std::uint64_t bytes) {
    return seek(bytes) && SetEndOfFile(handleOf(native_));
}

bool OwnFile::seek(std::uint64_t offset) {
    LARGE_INTEGER to{};
    to.QuadPart = static_cast<LONGLONG>(offset);
    return isOpen() && SetFilePointerEx(handleOf(native_), to, nullptr, FILE_BEGIN);
}

long long OwnFile::read(char* buffer, std::size_t size) {
    if (!isOpen())
        return -1;
    const DWORD wanted = static_cast<DWORD>(std::min<std::size_t>(size, 1 << 20));
    DWORD count = 0;
    if (!ReadFile(handleOf(native_), buffer, wanted, &count, nullptr))
        return -1;
    return count;
}

bool OwnFile::write(const char* data, std::size_t size) {
    if (!isOpen())
        return false;
    std::size_t done = 0;
    while (done < size) {
        const DWORD wanted = static_cast<DWORD>(std::min<std::size_t>(size - done, 1 << 20));
        DWORD count = 0;
        if (!WriteFile(handleOf(native_), data + done, wanted, &count, nullptr) || count == 0)
            return false;
        done += count;
    }
    return true;
}

bool OwnFile::close() {
    if (!isOpen())
        return true;
    const HANDLE file = handleOf(native_);
    native_ = -1;
    return CloseHandle(file) != 0;
}

}  // namespace platform
