#pragma once
// Reading a small local file that anyone with access to its folder may have replaced by
// something else (a link to a device, a FIFO, a huge file): only a regular file is read (a
// link only when it leads to one), nothing is opened in a way that can wait, and no more
// than a bound is read. No state; any thread; logs nothing.

#include <cstddef>
#include <filesystem>
#include <string>

namespace platform {

enum class SmallFileResult {
    kRead,        // content holds the whole file
    kMissing,     // nothing has that name
    kNotRegular,  // a folder, a FIFO, a device, a socket
    kTooLarge,    // more than maxBytes
    kUnreadable,  // there, but it cannot be opened or read
};

// content is changed only for kRead.
SmallFileResult readSmallFile(const std::filesystem::path& path, std::size_t maxBytes,
                              std::string& content);

}  // namespace platform
