/*
 * Reads thread names from /proc and starts programs with fork and execv, with no shell in between,
 * so arguments need no quoting.
 */
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "tests/support/this_system.h"

namespace testing_support {

bool runsOnPosix() {
    return true;
}

std::vector<std::string> threadNames() {
    std::vector<std::string> names;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
        std::ifstream comm(task.path() / "comm");
        std::string name;
        std::getline(comm, name);
        names.push_back(name);
    }
    return names;
}

std::filesystem::path unconvertibleName() {
    // 0xff and 0xfe occur nowhere in UTF-8, and the final 0xc3 opens a two-byte sequence that
    // never ends.
    return std::filesystem::path("bad-\xff\xfe-\xc3");
}

int runProgram(const std::filesystem::path& program, const std::vector<std::string>& arguments) {
    std::vector<std::string> texts = {program.string()};
    texts.insert(texts.end(), arguments.begin(), arguments.end());
    // Built before fork(), since allocating in the child could block on a lock that another thread
    // held. The pointers refer into texts.
    std::vector<char*> argv;
    for (std::string& text : texts)
        argv.push_back(text.data());
    argv.push_back(nullptr);
    const pid_t child = fork();
    if (child < 0)
        return -1;
    if (child == 0) {
        execv(program.c_str(), argv.data());
        _exit(127);
    }
    int status = 0;
    if (waitpid(child, &status, 0) != child || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status);
}

}  // namespace testing_support
