/*
 * Reads a whole file into memory if it is an ordinary disk file of at most maxBytes, and otherwise
 * answers with the reason. The checks go from the name to the contents: attributes by path, then
 * type and size of the opened handle, then the bytes really read. The caller's string is replaced
 * on kRead alone.
 */
#include "platform/small_file.h"

#include <windows.h>

#include <algorithm>
#include <utility>

namespace platform {
namespace {

class FileHandle {
public:
    explicit FileHandle(HANDLE handle) : handle_(handle) {}
    ~FileHandle() {
        if (handle_ != INVALID_HANDLE_VALUE)
            CloseHandle(handle_);
    }
    FileHandle(const FileHandle&) = delete;
    FileHandle& operator=(const FileHandle&) = delete;
    HANDLE get() const { return handle_; }

private:
    HANDLE handle_;
};

// A missing folder on the way counts the same as a missing file.
bool isMissingError(DWORD error) {
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
}

}  // namespace

SmallFileResult readSmallFile(const std::filesystem::path& path, std::size_t maxBytes,
                              std::string& content) {
    // Folders are sorted out by name first: CreateFileW without FILE_FLAG_BACKUP_SEMANTICS refuses
    // to open one, which would come out as kUnreadable instead of kNotRegular.
    const DWORD attributes = GetFileAttributesW(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES)
        return isMissingError(GetLastError()) ? SmallFileResult::kMissing
                                              : SmallFileResult::kUnreadable;
    if (attributes & FILE_ATTRIBUTE_DIRECTORY)
        return SmallFileResult::kNotRegular;
    // Shared for reading and writing, as the file may be open in an editor.
    const FileHandle file(CreateFileW(path.c_str(), GENERIC_READ,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    // The file can vanish after the attribute query, so the missing case is tested again.
    if (file.get() == INVALID_HANDLE_VALUE)
        return isMissingError(GetLastError()) ? SmallFileResult::kMissing
                                              : SmallFileResult::kUnreadable;
    // A device or a pipe behind the name is not a file on a disk.
    BY_HANDLE_FILE_INFORMATION information{};
    if (GetFileType(file.get()) != FILE_TYPE_DISK ||
        !GetFileInformationByHandle(file.get(), &information) ||
        (information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
        return SmallFileResult::kNotRegular;
    LARGE_INTEGER size{};
    if (!GetFileSizeEx(file.get(), &size))
        return SmallFileResult::kUnreadable;
    if (static_cast<unsigned long long>(size.QuadPart) > maxBytes)
        return SmallFileResult::kTooLarge;
    // One byte past the bound tells a file that grew since from one that fits.
    std::string text(maxBytes + 1, '\0');
    std::size_t done = 0;
    while (done < text.size()) {
        // At most 1 MiB a call, which keeps the cast to DWORD in range: a buffer of 3,000,001
        // bytes asks for 1,048,576 first.
        const DWORD wanted = static_cast<DWORD>(std::min<std::size_t>(text.size() - done, 1 << 20));
        DWORD count = 0;
        if (!ReadFile(file.get(), text.data() + done, wanted, &count, nullptr))
            return SmallFileResult::kUnreadable;
        if (count == 0)
            break;
        done += count;
    }
    // With maxBytes 10 the buffer holds 11: a 10-byte file ends with done at 10 and is accepted,
    // while one that has grown to 11 or more fills the buffer and is too large.
    if (done > maxBytes)
        return SmallFileResult::kTooLarge;
    text.resize(done);
    content = std::move(text);
    return SmallFileResult::kRead;
}

}  // namespace platform
