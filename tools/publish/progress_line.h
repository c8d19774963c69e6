#pragma once
// The progress of a publish for a person or a CI log: bytes done, percent and rate, at most
// once a second (a line each time, so a log that is not a terminal shows it too).

#include <chrono>
#include <cstdint>
#include <ostream>

namespace publish {

class ProgressLine {
public:
    // out: where lines go; nullptr for none (--quiet). Must outlive this object.
    ProgressLine(std::ostream* out, std::uint64_t totalBytes);

    void advance(std::uint64_t bytes);
    // The last line, whatever the time since the one before.
    void finish();

private:
    void print();

    std::ostream* out_;
    std::uint64_t total_;
    std::uint64_t done_ = 0;
    std::chrono::steady_clock::time_point start_;
    std::chrono::steady_clock::time_point last_;
};

// "1.5 GiB", "12 KiB", "100 B".
std::string byteText(std::uint64_t bytes);

}  // namespace publish
