#include <dirent.h>
#include <dlfcn.h>
#include <signal.h>
#include <spawn.h>
#include <sys/types.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstdlib>
#include <memory>
#include <thread>

#include "platform/command_line_split.h"
#include "platform/posix/spawn.h"

extern char** environ;

namespace platform {
namespace {

// Closes every descriptor from `lowest` up in the started program. glibc has an action for it
// since 2.34; on older ones (the portable build runs on Debian 11's 2.31) each descriptor open
// now is closed one by one: one that another thread opens meanwhile without close-on-exec
// would go along.
void addCloseFrom(posix_spawn_file_actions_t* actions, int lowest) {
    using CloseFrom = int (*)(posix_spawn_file_actions_t*, int);
    static const auto closeFrom = reinterpret_cast<CloseFrom>(
        dlsym(RTLD_DEFAULT, "posix_spawn_file_actions_addclosefrom_np"));
    if (closeFrom != nullptr && closeFrom(actions, lowest) == 0)
        return;
    const std::unique_ptr<DIR, int (*)(DIR*)> folder(opendir("/proc/self/fd"), closedir);
    if (!folder)
        return;
    const int own = dirfd(folder.get());
    while (const dirent* entry = readdir(folder.get())) {
        char* end = nullptr;
        const long descriptor = std::strtol(entry->d_name, &end, 10);
        if (end != entry->d_name && *end == '\0' && descriptor >= lowest && descriptor != own)
            posix_spawn_file_actions_addclose(actions, static_cast<int>(descriptor));
    }
}

// posix_spawn's attribute and file-action objects for one start.
class SpawnSettings {
public:
    SpawnSettings() {
        posix_spawnattr_init(&attributes_);
        posix_spawn_file_actions_init(&actions_);
        // A clean signal state, as a freshly started program expects.
        sigset_t none;
        sigemptyset(&none);
        posix_spawnattr_setsigmask(&attributes_, &none);
        sigset_t defaults;
        sigemptyset(&defaults);
        sigaddset(&defaults, SIGPIPE);
        posix_spawnattr_setsigdefault(&attributes_, &defaults);
        posix_spawnattr_setflags(&attributes_, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
        // Handles are not inherited: only standard input, output and error go along.
        addCloseFrom(&actions_, 3);
    }
    ~SpawnSettings() {
        posix_spawn_file_actions_destroy(&actions_);
        posix_spawnattr_destroy(&attributes_);
    }
    SpawnSettings(const SpawnSettings&) = delete;
    SpawnSettings& operator=(const SpawnSettings&) = delete;

    const posix_spawnattr_t* attributes() const { return &attributes_; }
    const posix_spawn_file_actions_t* actions() const { return &actions_; }

private:
    posix_spawnattr_t attributes_;
    posix_spawn_file_actions_t actions_;
};

// Nobody waits for a started program, so a detached thread collects its exit status; the
// program leaves no zombie behind.
void reapWhenDone(pid_t pid) {
    try {
        std::thread([pid] {
            while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
            }
        }).detach();
    } catch (...) {
        // Without a thread the finished program stays a zombie until this process ends.
    }
}

}  // namespace

StartResult spawn(const char* file, const std::vector<std::string>& arguments, bool searchPath,
                  pid_t& pid) {
    std::vector<char*> argv;
    for (const auto& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);

    const SpawnSettings settings;
    const int error = searchPath ? ::posix_spawnp(&pid, file, settings.actions(),
                                                  settings.attributes(), argv.data(), environ)
                                 : ::posix_spawn(&pid, file, settings.actions(),
                                                 settings.attributes(), argv.data(), environ);
    if (error != 0)
        return {false, static_cast<std::uint32_t>(error)};
    reapWhenDone(pid);
    return {true, 0};
}

StartResult startProcess(const std::filesystem::path& path, const std::string& commandLine,
                         ProcessInfo& info) {
    pid_t pid = 0;
    const StartResult result = spawn(path.c_str(), splitCommandLine(commandLine), false, pid);
    if (result.started)
        info = {static_cast<std::uint64_t>(pid), 0};
    return result;
}

StartFailure classifyStartError(std::uint32_t error) {
    switch (error) {
        case ENOENT:
        case ENOTDIR:
            return StartFailure::kMissing;
        case EACCES:
        case EPERM:
        case ENOEXEC:
        case EISDIR:
            return StartFailure::kNotExecutable;
        default:
            return StartFailure::kOther;
    }
}

}  // namespace platform
