#pragma once
// A file the updater writes for itself under a name anyone with access to the installation
// may fill between a look at it and its opening (a FIFO, a link, a second name of a user's
// file): the name's final link is never followed, opening never waits, and what was opened is
// written only when it is a regular file with no other name. One owner per thread; several
// may hold the same file at once (ranges of one download).

#include <cstddef>
#include <cstdint>
#include <filesystem>

namespace platform {

class OwnFile {
public:
    enum class Open {
        kEmpty,     // created when missing, emptied when it is the updater's
        kExisting,  // must exist; its content kept
    };

    OwnFile() = default;
    ~OwnFile();
    OwnFile(const OwnFile&) = delete;
    OwnFile& operator=(const OwnFile&) = delete;

    // False, with nothing open and nothing changed, when path is not (or cannot become) a
    // regular file of its own: a link, a FIFO, a device, a folder, a file with a second name.
    bool open(const std::filesystem::path& path, Open how);
    bool isOpen() const { return native_ != -1; }

    // The file's length now; false when it cannot be told.
    bool size(std::uint64_t& bytes) const;
    bool truncate(std::uint64_t bytes);
    bool seek(std::uint64_t offset);
    // Up to size bytes at the position: the count, 0 at the end, -1 when reading fails.
    long long read(char* buffer, std::size_t size);
    // All of data at the position; false when the system refused part of it
    // (platform::lastWriteFailedForRoom tells why, right after).
    bool write(const char* data, std::size_t size);
    // False when the file could not be finished (its last writes may have failed).
    bool close();

private:
    std::intptr_t native_ = -1;  // a descriptor, or a HANDLE; -1 when closed
};

}  // namespace platform
