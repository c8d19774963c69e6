/*
 * Gives the tests an X display: the one DISPLAY names, or a private Xvfb whose number is then put
 * into DISPLAY. ensure() forwards to a single Server, which remembers success, and a GoogleTest
 * environment stops the child process after the last test. Call ensure() before anything connects
 * to X, since clients look up DISPLAY when they connect.
 */
#include "virtual_display.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

extern char** environ;

namespace virtual_display {

namespace {

class Server {
public:
    ~Server() { stop(); }

    bool start() {
        if (started_)
            return true;
        // An existing display is used as it is; pid_ stays -1, so stop() does not end a server
        // that was not started here.
        if (const char* display = std::getenv("DISPLAY"); display && *display) {
            started_ = true;
            return true;
        }
        int fds[2];
        if (::pipe(fds) != 0)
            return false;
        const std::string fd = std::to_string(fds[1]);
        // -noreset: otherwise the server resets whenever its last client leaves, and a test
        // that opens its next window at that moment cannot connect.
        std::vector<std::string> args = {"Xvfb",         "-displayfd", fd,    "-screen", "0",
                                         "1280x1024x24", "-nolisten",  "tcp", "-noreset"};
        std::vector<char*> argv;
        for (auto& arg : args)
            argv.push_back(arg.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addclose(&actions, fds[0]);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        const int spawned = posix_spawnp(&pid_, "Xvfb", &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        ::close(fds[1]);
        if (spawned != 0) {
            ::close(fds[0]);
            // After a failed spawn the value of pid_ is unspecified, and stop() must not signal
            // it.
            pid_ = -1;
            return false;
        }
        // Xvfb writes its display number once it accepts connections.
        std::string number;
        pollfd poller{fds[0], POLLIN, 0};
        // The limit is 60 seconds for each byte, not for the whole number. With the parent's write
        // end closed above, a server that exits early gives end of file here instead of a full
        // wait.
        while (::poll(&poller, 1, 60000) > 0) {
            char c = 0;
            if (::read(fds[0], &c, 1) != 1 || c == '\n')
                break;
            number += c;
        }
        ::close(fds[0]);
        if (number.empty()) {
            stop();
            return false;
        }
        ::setenv("DISPLAY", (":" + number).c_str(), 1);
        started_ = true;
        return true;
    }

    // Waiting for the child leaves no zombie, and resetting pid_ makes the destructor's later call
    // do nothing.
    void stop() {
        if (pid_ <= 0)
            return;
        ::kill(pid_, SIGTERM);
        int status = 0;
        ::waitpid(pid_, &status, 0);
        pid_ = -1;
    }

private:
    bool started_ = false;
    pid_t pid_ = -1;
};

Server& server() {
    static Server instance;
    return instance;
}

// Stops the server after the last test, before static destruction.
class Environment final : public ::testing::Environment {
public:
    void TearDown() override { server().stop(); }
};

[[maybe_unused]] auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new Environment);

}  // namespace

bool ensure() {
    return server().start();
}

}  // namespace virtual_display
