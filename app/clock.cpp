#include "app/clock.h"

#include <chrono>
#include <mutex>

namespace app {
namespace {

std::uint64_t monotonicMicroseconds() {
    using namespace std::chrono;
    return static_cast<std::uint64_t>(
        duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count());
}

std::uint64_t calendarMicroseconds() {
    using namespace std::chrono;
    return static_cast<std::uint64_t>(
        duration_cast<microseconds>(system_clock::now().time_since_epoch()).count());
}

}  // namespace

std::uint64_t microsecondsNow() {
    // Wrap-around arithmetic: the offset may be "negative" as an unsigned value.
    static const std::uint64_t offset = calendarMicroseconds() - monotonicMicroseconds();
    return monotonicMicroseconds() + offset;
}

// A call that reads the clock value of an earlier call gets the last answer plus one, so
// answers never repeat even when the clock moves on by less than the repeats added.
std::uint64_t uniqueMicrosecondsNow() {
    static std::mutex lock;
    static std::uint64_t lastAnswer = 0;
    const std::uint64_t now = microsecondsNow();
    std::lock_guard<std::mutex> guard(lock);
    lastAnswer = now > lastAnswer ? now : lastAnswer + 1;
    return lastAnswer;
}

}  // namespace app
