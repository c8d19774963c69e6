/*
 * Turns byte counts into progress lines on a stream. advance adds to the running count and prints
 * when a second has passed since the last line, and finish prints the closing state.
 */
#include "tools/publish/progress_line.h"

#include <cstdio>
#include <string>

namespace publish {

using Clock = std::chrono::steady_clock;

std::string byteText(std::uint64_t bytes) {
    const char* units[] = {"B", "KiB", "MiB", "GiB", "TiB"};
    double value = static_cast<double>(bytes);
    std::size_t unit = 0;
    // Stops at the last unit, so larger values stay in TiB. 1536 gives "1.5 KiB", while 1023 stays
    // "1023 B".
    while (value >= 1024 && unit + 1 < sizeof units / sizeof units[0]) {
        value /= 1024;
        ++unit;
    }
    char text[32];
    std::snprintf(text, sizeof text, unit == 0 ? "%.0f %s" : "%.1f %s", value, units[unit]);
    return text;
}

// last_ starts equal to start_, so advance prints nothing during the first second.
ProgressLine::ProgressLine(std::ostream* out, std::uint64_t totalBytes)
    : out_(out), total_(totalBytes), start_(Clock::now()), last_(start_) {}

void ProgressLine::advance(std::uint64_t bytes) {
    done_ += bytes;
    const Clock::time_point now = Clock::now();
    if (now - last_ >= std::chrono::seconds(1)) {
        last_ = now;
        print();
    }
}

void ProgressLine::finish() {
    print();
}

void ProgressLine::print() {
    if (!out_)
        return;
    const double seconds = std::chrono::duration<double>(Clock::now() - start_).count();
    // An empty release counts as complete, which also avoids dividing by zero.
    const unsigned percent = total_ ? static_cast<unsigned>(done_ * 100 / total_) : 100;
    const auto rate =
        static_cast<std::uint64_t>(seconds > 0 ? static_cast<double>(done_) / seconds : 0);
    *out_ << "read " << byteText(done_) << " of " << byteText(total_) << " (" << percent << " %), "
          << byteText(rate) << "/s" << std::endl;
}

}  // namespace publish
