#include "platform/installed_file.h"

#include <windows.h>

#include <algorithm>

namespace platform {
namespace {

HANDLE handleOf(std::intptr_t native) {
    return reinterpret_cast<HANDLE>(native);
}

}  // namespace

InstalledFileReader::~InstalledFileReader() {
    close();
}

void InstalledFileReader::close() {
    if (handleOf(native_) != INVALID_HANDLE_VALUE)
        CloseHandle(handleOf(native_));
    native_ = -1;
}

bool InstalledFileReader::open(const std::filesystem::path& path) {
    close();
    // The entry itself (a reparse point is opened, not followed), shared as an editor may
    // hold it; a device or a pipe is not a file on a disk.
    const HANDLE file = CreateFileW(path.c_str(), GENERIC_READ,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    native_ = reinterpret_cast<std::intptr_t>(file);
    BY_HANDLE_FILE_INFORMATION information{};
    if (GetFileType(file) != FILE_TYPE_DISK || !GetFileInformationByHandle(file, &information) ||
        (information.dwFileAttributes &
         (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DEVICE))) {
        close();
        return false;
    }
    return true;
}

long long InstalledFileReader::read(char* buffer, std::size_t size) {
    if (handleOf(native_) == INVALID_HANDLE_VALUE)
        return -1;
    const DWORD wanted = static_cast<DWORD>(std::min<std::size_t>(size, 1 << 20));
    DWORD count = 0;
    if (!ReadFile(handleOf(native_), buffer, wanted, &count, nullptr))
        return -1;
    return count;
}

bool InstalledFileReader::seek(std::uint64_t offset) {
    LARGE_INTEGER to{};
    to.QuadPart = static_cast<LONGLONG>(offset);
    return handleOf(native_) != INVALID_HANDLE_VALUE &&
           SetFilePointerEx(handleOf(native_), to, nullptr, FILE_BEGIN);
}

}  // namespace platform
