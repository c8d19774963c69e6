#pragma once
// The release's file list as the version check answers it. The update model keeps these
// records; they live here because the service's answer is what fills them.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace updater {

// One file of the release. The parser fills the first eight fields; the rest belong to the
// update model's file check and download.
struct FileEntry {
    bool mayBeModified = false;
    bool mayBeRemoved = false;
    bool shouldBeRemoved = false;
    std::string url;
    std::string filename;  // relative to the installation folder, as the service sent it
    std::string md5;       // 32 lower-case hexadecimal digits
    std::string accessMode;
    std::optional<std::uint64_t> size;  // bytes, when the list gives it: caps the download
    bool done = false;
    bool needsDownload = true;
    bool needsRemove = false;
};

struct UpdateList {
    bool updateRequired = false;
    std::vector<FileEntry> files;  // in the order of the answer
};

}  // namespace updater
