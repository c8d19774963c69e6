#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "net/update_list.h"

namespace updater::states {

// What the run does to one listed file: made once by the file check from the list's entry,
// then handed on (moved, never copied) to the file's download or removal.
struct FileJob {
    std::string filename;  // as listed: the model's key for the file, and its name in the log
    std::filesystem::path folder;  // the installation folder the check looked at
    // folder / filename as the check resolved it; empty when the name was refused.
    std::filesystem::path target;
    bool needsDownload = false;
    bool needsRemove = false;
    // The rest only for a download.
    std::string url;
    std::string md5;                      // 32 lower-case hexadecimal digits
    std::string sha256;                   // 64 lower-case hexadecimal digits; empty: not listed
    std::optional<std::uint64_t> size;    // caps the download when the list gives it
    std::optional<ChunkIndexRef> chunks;  // lets an old copy be patched instead
    std::string accessMode;
    bool mayBeModified = false;  // a present copy is left alone, whatever its content
};

}  // namespace updater::states
