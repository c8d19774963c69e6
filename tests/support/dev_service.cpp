#include "tests/support/dev_service.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <sstream>

extern char** environ;

namespace testing_support {
namespace {

// Puts a backslash before quotes and backslashes and copies other bytes as they are, so UTF-8 text
// passes through unchanged.
std::string jsonString(const std::string& text) {
    std::string quoted = "\"";
    for (char c : text) {
        if (c == '"' || c == '\\')
            quoted += '\\';
        quoted += c;
    }
    return quoted + "\"";
}

// A pipe may take only part of the text in one write, so this continues from the first unsent
// byte. On false, part of the text may already have gone out.
bool writeAll(int fd, const std::string& text) {
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t written = ::write(fd, text.data() + done, text.size() - done);
        if (written <= 0)
            return false;
        done += static_cast<std::size_t>(written);
    }
    return true;
}

}  // namespace

std::string faultJson(const Fault& fault) {
    std::ostringstream json;
    json << "{\"prefix\": " << jsonString(fault.prefix);
    if (fault.skip > 0)
        json << ", \"skip\": " << fault.skip;
    if (fault.status)
        json << ", \"status\": " << *fault.status;
    if (fault.count)
        json << ", \"count\": " << *fault.count;
    if (fault.delaySeconds > 0)
        json << ", \"delay\": " << fault.delaySeconds;
    if (fault.throttleBytesPerSecond > 0)
        json << ", \"throttle\": " << fault.throttleBytesPerSecond;
    if (fault.truncateAfter)
        json << ", \"truncate\": " << *fault.truncateAfter;
    if (fault.corrupt)
        json << ", \"corrupt\": true";
    if (fault.hang)
        json << ", \"hang\": true";
    if (fault.stallAfter)
        json << ", \"stall\": " << *fault.stallAfter;
    if (fault.endless)
        json << ", \"endless\": true";
    if (fault.gzipBombBytes > 0)
        json << ", \"gzip_bomb\": " << fault.gzipBombBytes;
    if (fault.ignoreRange)
        json << ", \"ignore_range\": true";
    if (fault.rangeFromZero)
        json << ", \"range_from_start\": true";
    json << "}";
    return json.str();
}

DevService::DevService(std::filesystem::path root, DevServiceOptions options)
    : root_(std::move(root)), options_(std::move(options)) {
    if (options_.cert.empty())
        options_.cert = testCaFolder() / "server.pem";
    if (options_.key.empty())
        options_.key = testCaFolder() / "server.key";
}

// The reader thread must be joined before its std::thread member is destroyed, or the program
// terminates.
DevService::~DevService() {
    stop();
}

std::filesystem::path DevService::testCaFolder() {
    return BRUMEWELL_TEST_CA_DIR;
}

bool DevService::ensureTestCa() {
    // The presence of server.pem stands for the whole set; the other files are not looked at.
    if (std::filesystem::exists(testCaFolder() / "server.pem"))
        return true;
    const std::filesystem::path script =
        std::filesystem::path(BRUMEWELL_SOURCE_DIR) / "scripts/make-test-ca";
    const std::string command = "'" + script.string() + "' '" + testCaFolder().string() + "'";
    if (std::system(command.c_str()) == 0)
        return true;
    std::cerr << "DevService: make-test-ca failed\n";
    return false;
}

std::string DevService::url() const {
    return (options_.plain ? "http://localhost:" : "https://localhost:") + std::to_string(port_);
}

bool DevService::start(std::chrono::seconds timeout) {
    if (pid_ > 0)
        return true;
    const std::filesystem::path source = BRUMEWELL_SOURCE_DIR;
    if (!ensureTestCa())
        return false;

    int toChild[2];
    int fromChild[2];
    // Close-on-exec keeps the parent's pipe ends out of this child and of services started later.
    // The dup2 actions below make copies without that flag, so the child keeps just its stdin and
    // stdout.
    if (pipe2(toChild, O_CLOEXEC) != 0)
        return false;
    if (pipe2(fromChild, O_CLOEXEC) != 0) {
        close(toChild[0]);
        close(toChild[1]);
        return false;
    }
    std::vector<std::string> arguments = {"python3",
                                          "-u",
                                          (source / "tools/dev-service/serve.py").string(),
                                          "--root",
                                          root_.string(),
                                          "--port",
                                          std::to_string(options_.port),
                                          "--cert",
                                          options_.cert.string(),
                                          "--key",
                                          options_.key.string()};
    if (!options_.scenario.empty()) {
        arguments.push_back("--scenario");
        arguments.push_back(options_.scenario.string());
    }
    if (options_.plain)
        arguments.push_back("--plain");
    // These pointers refer to the strings inside arguments, which must not change or go away until
    // the spawn has returned.
    std::vector<char*> argv;
    for (std::string& argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, toChild[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, fromChild[1], STDOUT_FILENO);
    pid_t pid = -1;
    const int spawned = posix_spawnp(&pid, "python3", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent gives up the child's ends. If it kept the write end of the output pipe, the
    // reader would never see end of file and stop() would block in its join.
    close(toChild[0]);
    close(fromChild[1]);
    if (spawned != 0) {
        close(toChild[1]);
        close(fromChild[0]);
        std::cerr << "DevService: cannot start python3\n";
        return false;
    }
    pid_ = pid;
    stdinFd_ = toChild[1];
    {
        // A line left from an earlier run could pass for this run's "listening on" line, so the
        // log is emptied before the new reader starts.
        const std::lock_guard<std::mutex> guard(lock_);
        lines_.clear();
        ended_ = false;
    }
    // The reader thread takes over this descriptor and closes it itself.
    reader_ = std::thread([this, fd = fromChild[0]] { readOutput(fd); });

    std::unique_lock<std::mutex> guard(lock_);
    const std::string ready = "listening on ";
    // An early exit of the service also ends the wait with up true. No port was parsed then, so
    // the port_ == 0 test below catches that case.
    const bool up = changed_.wait_for(guard, timeout, [&] {
        if (ended_)
            return true;
        for (const std::string& line : lines_)
            if (line.rfind(ready, 0) == 0)
                return true;
        return false;
    });
    // For "listening on 8443" the prefix is 13 characters long, and the number is read from there.
    for (const std::string& line : lines_)
        if (line.rfind(ready, 0) == 0)
            port_ = std::atoi(line.c_str() + ready.size());
    // Must come before stop(), which joins the reader; the reader needs this lock to finish, so
    // holding it would deadlock.
    guard.unlock();
    if (!up || port_ == 0) {
        std::cerr << "DevService: the service did not come up\n";
        stop();
        return false;
    }
    return true;
}

void DevService::stop() {
    if (pid_ > 0) {
        kill(pid_, SIGTERM);
        // A service that does not stop within a generous grace time is killed, so a broken
        // service cannot hang the test run.
        int status = 0;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        // Zero means the child is still running. Once it has ended, this same call reaps it, so no
        // zombie is left.
        while (waitpid(pid_, &status, WNOHANG) == 0) {
            if (std::chrono::steady_clock::now() > deadline) {
                kill(pid_, SIGKILL);
                waitpid(pid_, &status, 0);
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        pid_ = -1;
    }
    if (stdinFd_ >= 0) {
        close(stdinFd_);
        stdinFd_ = -1;
    }
    // Comes after the child has ended, because its exit closes the output pipe and lets the
    // reader's blocking read return.
    if (reader_.joinable())
        reader_.join();
    port_ = 0;
}

bool DevService::setFaults(const std::vector<Fault>& faults) {
    if (stdinFd_ < 0)
        return false;
    std::string command = "{\"faults\": [";
    for (std::size_t i = 0; i < faults.size(); ++i)
        command += (i ? ", " : "") + faultJson(faults[i]);
    command += "]}\n";
    // Taken before the command is written, so a quick answer is not missed and an acknowledgement
    // of an earlier command is not taken for this one.
    const std::size_t before = outputCount();
    if (!writeAll(stdinFd_, command))
        return false;
    bool accepted = false;
    std::unique_lock<std::mutex> guard(lock_);
    // Request lines may arrive in between and are passed over. A rejection, the end of the output
    // or the time limit leaves accepted false.
    changed_.wait_for(guard, std::chrono::seconds(30), [&] {
        for (std::size_t i = before; i < lines_.size(); ++i) {
            accepted = lines_[i].rfind("faults set ", 0) == 0;
            if (accepted || lines_[i].rfind("bad fault command", 0) == 0)
                return true;
        }
        return ended_;
    });
    return accepted;
}

std::vector<std::string> DevService::output() const {
    const std::lock_guard<std::mutex> guard(lock_);
    return lines_;
}

std::size_t DevService::outputCount() const {
    const std::lock_guard<std::mutex> guard(lock_);
    return lines_.size();
}

// Counts from the start of the run, including bodies sent before the call. "sent 1024 bytes for
// /a" matches path "/a" by its ending, and the number is read from offset 5 up to the blank.
bool DevService::waitForBytesSent(const std::string& path, std::size_t bodies, std::uint64_t& bytes,
                                  std::chrono::seconds timeout) const {
    const std::string suffix = " bytes for " + path;
    std::size_t found = 0;
    std::unique_lock<std::mutex> guard(lock_);
    changed_.wait_for(guard, timeout, [&] {
        // The predicate runs again after each wake-up and scans the whole log, so the totals
        // restart from zero.
        found = 0;
        bytes = 0;
        for (const std::string& line : lines_) {
            if (line.rfind("sent ", 0) != 0 || line.size() <= suffix.size() ||
                line.compare(line.size() - suffix.size(), suffix.size(), suffix) != 0)
                continue;
            ++found;
            bytes += std::stoull(line.substr(5));
        }
        return found >= bodies || ended_;
    });
    // More bodies than asked for also gives false; bytes then holds the sum of all that were
    // found.
    return found == bodies;
}

bool DevService::waitForOutput(const std::string& text, std::chrono::seconds timeout) const {
    bool found = false;
    std::unique_lock<std::mutex> guard(lock_);
    changed_.wait_for(guard, timeout, [&] {
        for (const std::string& line : lines_)
            if (line.find(text) != std::string::npos)
                found = true;
        return found || ended_;
    });
    return found;
}

void DevService::readOutput(int fd) {
    // Holds an incomplete line between reads: after "GET /a 200\nse" one line is stored and "se"
    // waits for the rest. A last line without a newline is not stored.
    std::string pending;
    char buffer[4096];
    for (;;) {
        const ssize_t count = ::read(fd, buffer, sizeof buffer);
        if (count <= 0)
            break;
        pending.append(buffer, static_cast<std::size_t>(count));
        std::size_t end;
        while ((end = pending.find('\n')) != std::string::npos) {
            const std::lock_guard<std::mutex> guard(lock_);
            lines_.push_back(pending.substr(0, end));
            pending.erase(0, end + 1);
            changed_.notify_all();
        }
    }
    close(fd);
    // Set under the lock so that a waiter cannot check ended_ and then miss this final
    // notification.
    const std::lock_guard<std::mutex> guard(lock_);
    ended_ = true;
    changed_.notify_all();
}

}  // namespace testing_support
