#pragma once
// The lines logged since a capture was made (kept in memory by the test logging library), as
// "<level letter> <function>: <message>", e.g. "E CheckFirewall: Add failed: -1".

#include <string>
#include <vector>

#include "tests/support/log_capture.h"

class LogCapture {
public:
    LogCapture() { testing_support::clearCapturedLog(); }

    std::vector<std::string> lines() const {
        std::vector<std::string> result;
        for (const auto& line : testing_support::capturedLogLines())
            result.push_back(simplify(line));
        return result;
    }

private:
    // "[E][1f3c,     Name::fn, 123]: text" -> "E Name::fn: text"
    static std::string simplify(const std::string& line) {
        const auto end = line.find("]: ");
        if (line.size() < 2 || line[0] != '[' || end == std::string::npos)
            return line;
        const std::string prefix = line.substr(1, end - 1);  // E][1f3c, fn, 123
        const auto first = prefix.find(", ");
        const auto last = prefix.rfind(", ");
        std::string function = prefix.substr(first + 2, last - first - 2);
        function.erase(0, function.find_first_not_of(' '));
        return prefix.substr(0, 1) + " " + function + ": " + line.substr(end + 3);
    }
};
