/*
 * Runs rclone as a child process with both output streams captured, and tells whether a remote's
 * text carries inline parameters. runRclone sets up two pipes, spawns the child, closes its own
 * write ends, drains the pipes through readBoth and only then collects the exit status. That order
 * matters: a write end left open here would keep readBoth waiting for ever, and waiting for the
 * exit before reading could block on a full pipe.
 */
#include "tools/publish/rclone.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

extern char** environ;

namespace publish {

namespace {

// Both ends of a pipe, closed when it goes.
struct Pipe {
    int ends[2] = {-1, -1};
    Pipe() {
        // Close-on-exec keeps the raw ends out of the child; the copies made on descriptors 1 and
        // 2 do not inherit the flag.
        if (pipe2(ends, O_CLOEXEC) != 0)
            ends[0] = ends[1] = -1;
    }
    ~Pipe() {
        closeEnd(0);
        closeEnd(1);
    }
    Pipe(const Pipe&) = delete;
    Pipe& operator=(const Pipe&) = delete;
    void closeEnd(int which) {
        if (ends[which] >= 0)
            close(ends[which]);
        // Makes a second close harmless: runRclone closes the write ends early and the destructor
        // comes by again.
        ends[which] = -1;
    }
};

struct SpawnActions {
    posix_spawn_file_actions_t actions;
    SpawnActions() { posix_spawn_file_actions_init(&actions); }
    ~SpawnActions() { posix_spawn_file_actions_destroy(&actions); }
    SpawnActions(const SpawnActions&) = delete;
    SpawnActions& operator=(const SpawnActions&) = delete;
};

// Reads both pipes until rclone closes them (reading one at a time could block rclone on
// the other when it fills).
void readBoth(int outFd, int errFd, std::string& output, std::string& errors) {
    pollfd fds[2] = {{outFd, POLLIN, 0}, {errFd, POLLIN, 0}};
    std::string* targets[2] = {&output, &errors};
    int open = 2;
    char buffer[65536];
    while (open > 0) {
        if (poll(fds, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        for (int i = 0; i < 2; ++i) {
            // A hang-up also sets revents, so the read below gets its 0 and the end is counted.
            if (fds[i].fd < 0 || fds[i].revents == 0)
                continue;
            const ssize_t got = read(fds[i].fd, buffer, sizeof buffer);
            if (got > 0) {
                targets[i]->append(buffer, static_cast<std::size_t>(got));
            } else if (got == 0 || errno != EINTR) {
                // poll ignores a negative descriptor.
                fds[i].fd = -1;
                --open;
            }
        }
    }
}

}  // namespace

RcloneRun runRclone(const std::vector<std::string>& arguments) {
    RcloneRun run;
    Pipe out, err;
    if (out.ends[0] < 0 || err.ends[0] < 0)
        return run;
    SpawnActions spawn;
    // A prompt reads end of file instead of waiting on the terminal.
    posix_spawn_file_actions_addopen(&spawn.actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&spawn.actions, out.ends[1], 1);
    posix_spawn_file_actions_adddup2(&spawn.actions, err.ends[1], 2);
    std::vector<std::string> words = {"rclone"};
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    // argv points into words, which must not change until the spawn.
    for (std::string& word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);
    pid_t pid = -1;
    if (posix_spawnp(&pid, "rclone", &spawn.actions, nullptr, argv.data(), environ) != 0)
        return run;
    run.started = true;
    out.closeEnd(1);
    err.closeEnd(1);
    readBoth(out.ends[0], err.ends[0], run.output, run.errors);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

bool remoteCarriesParameters(const std::string& remote) {
    if (remote.empty() || remote[0] == '/' || remote[0] == '.')
        return false;  // a local path
    // ":backend,...:path" names its backend after a leading colon.
    const std::size_t colon = remote.find(':', remote[0] == ':' ? 1 : 0);
    return colon != std::string::npos && remote.find_first_of(",=") < colon;
}

}  // namespace publish
