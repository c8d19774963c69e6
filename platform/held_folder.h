#pragma once
// A folder held open for as long as the object lives, so that what is written into it stays in
// it whatever becomes of its name: a folder renamed away and replaced by a link to another
// one must not redirect a single write. On Linux the writes go through the process's own
// descriptor of the folder (/proc/self/fd/N, which the kernel resolves to the folder that was
// opened, never by its name again); on Windows the folder is opened without letting it be
// renamed or deleted while it is held, and is named as it was. Logs nothing.
//
// Threads: one owner; hold() and the destructor are not called while path() is read.

#include <cstdint>
#include <filesystem>

namespace platform {

class HeldFolder {
public:
    HeldFolder() = default;
    ~HeldFolder();
    HeldFolder(const HeldFolder&) = delete;
    HeldFolder& operator=(const HeldFolder&) = delete;

    // Opens folder (an existing folder; links in its own name are followed, as it is the
    // user's choice) and holds it; a folder held before is let go. False, nothing held, when
    // it cannot be opened or the system offers no way to reach it by what was opened.
    bool hold(const std::filesystem::path& folder);
    bool held() const { return native_ != -1; }

    // The name under which the held folder is reached; empty when nothing is held.
    const std::filesystem::path& path() const { return path_; }

private:
    void release();

    std::intptr_t native_ = -1;  // a descriptor, or a HANDLE; -1 when nothing is held
    std::filesystem::path path_;
};

}  // namespace platform
