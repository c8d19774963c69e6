#include "tests/support/virtual_display.h"

#include <errno.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace virtual_display {

namespace {

class Server {
public:
    ~Server() { stop(); }

    bool start() {
        if (started_)
            return true;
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
        const pid_t parent = ::getpid();
        pid_ = ::fork();
        if (pid_ == 0) {
            // The server goes with this process even when it ends abnormally (a sanitizer
            // report, a crash), and holds none of its output pipes, so ctest never waits on it.
            ::prctl(PR_SET_PDEATHSIG, SIGTERM);
            if (::getppid() != parent)
                ::_exit(1);
            const int null = ::open("/dev/null", O_RDWR);
            ::dup2(null, 0);
            ::dup2(null, 1);
            ::dup2(null, 2);
            ::close(fds[0]);
            ::execvp("Xvfb", argv.data());
            ::_exit(127);
        }
        ::close(fds[1]);
        if (pid_ < 0) {
            ::close(fds[0]);
            return false;
        }
        // Xvfb writes its display number once it accepts connections.
        std::string number;
        pollfd poller{fds[0], POLLIN, 0};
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

    void stop() {
        if (pid_ <= 0)
            return;
        // A server still starting up may miss a SIGTERM: wait a little, then make sure.
        ::kill(pid_, SIGTERM);
        for (int i = 0; i < 300; ++i) {
            if (reaped())
                return;
            ::usleep(10000);
        }
        ::kill(pid_, SIGKILL);
        while (!reaped())
            ::usleep(10000);
    }

private:
    bool reaped() {
        int status = 0;
        const pid_t done = ::waitpid(pid_, &status, WNOHANG);
        if (done == pid_ || (done < 0 && errno == ECHILD)) {
            pid_ = -1;
            return true;
        }
        return false;
    }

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
