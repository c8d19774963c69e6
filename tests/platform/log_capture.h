#pragma once
// The log lines written after a capture was made, read back from the logging library's file
// in $BRUMEWELL_LOG_DIR (set by the test main). Lines come back as
// "<level letter> <function>: <message>", e.g. "E CheckFirewall: Add failed: -1".

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <vector>

class LogCapture {
public:
    LogCapture() {
        std::error_code error;
        start_ = std::filesystem::file_size(file(), error);
        if (error)
            start_ = 0;
    }

    std::vector<std::string> lines() const {
        std::vector<std::string> result;
        std::ifstream in(file(), std::ios::binary);
        in.seekg(static_cast<std::streamoff>(start_));
        for (std::string line; std::getline(in, line);)
            result.push_back(simplify(line));
        return result;
    }

private:
    static std::filesystem::path file() {
        const char* folder = std::getenv("BRUMEWELL_LOG_DIR");
        return std::filesystem::path(folder ? folder : "") / "updater.log";
    }

    // "<stamp> [E][1f3c,     Name::fn, 123]: text" -> "E Name::fn: text"
    static std::string simplify(const std::string& line) {
        const auto open = line.find(" [");
        const auto end = line.find("]: ");
        if (open == std::string::npos || end == std::string::npos)
            return line;
        const std::string prefix = line.substr(open + 2, end - open - 2);  // E][1f3c, fn, 123
        const auto first = prefix.find(", ");
        const auto last = prefix.rfind(", ");
        std::string function = prefix.substr(first + 2, last - first - 2);
        function.erase(0, function.find_first_not_of(' '));
        return prefix.substr(0, 1) + " " + function + ": " + line.substr(end + 3);
    }

    std::uintmax_t start_ = 0;
};
