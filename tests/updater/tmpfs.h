#pragma once
// A small tmpfs (the tests run as root) at a folder, unmounted when it goes; where mounting
// is not allowed, mounted() is false and error() says why.

#include <sys/mount.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>

class Tmpfs {
public:
    Tmpfs(const std::filesystem::path& at, const char* options) : at_(at) {
        std::filesystem::create_directories(at);
        mounted_ = mount("tmpfs", at.c_str(), "tmpfs", 0, options) == 0;
        if (!mounted_)
            error_ = std::strerror(errno);
    }
    ~Tmpfs() {
        if (mounted_)
            umount2(at_.c_str(), MNT_DETACH);
    }
    Tmpfs(const Tmpfs&) = delete;
    Tmpfs& operator=(const Tmpfs&) = delete;

    bool mounted() const { return mounted_; }
    const std::string& error() const { return error_; }

private:
    std::filesystem::path at_;
    bool mounted_ = false;
    std::string error_;
};
