#pragma once
// Reading an installed file that anyone with access to the installation may have replaced by
// something else (a link to /dev/zero, a FIFO, a socket): only a regular file is read, the
// name's final link is never followed, and opening never waits. One reader per thread.

#include <cstddef>
#include <cstdint>
#include <filesystem>

namespace platform {

class InstalledFileReader {
public:
    InstalledFileReader() = default;
    ~InstalledFileReader();
    InstalledFileReader(const InstalledFileReader&) = delete;
    InstalledFileReader& operator=(const InstalledFileReader&) = delete;

    // False, with nothing open, when path is not a regular file itself (a link, a folder, a
    // FIFO, a device, a socket) or cannot be opened.
    bool open(const std::filesystem::path& path);
    // Up to size bytes into buffer: the count, 0 at the end, -1 when reading fails.
    long long read(char* buffer, std::size_t size);
    // Moves the position the next read starts from; false when nothing is open or it cannot.
    bool seek(std::uint64_t offset);

private:
    void close();
    std::intptr_t native_ = -1;  // a descriptor, or a HANDLE; -1 when closed
};

}  // namespace platform
