#pragma once
// The process-wide microsecond clock of the render loop. Any thread may call it.

#include <cstdint>

namespace app {

// Microseconds since 1970-01-01 00:00 UTC, advancing with the monotonic clock: the wall
// time is read once, on the first call, so later changes of the system time do not move it.
std::uint64_t microsecondsNow();

// As microsecondsNow(), but never the same answer twice: calls that read the same value
// get t, t + 1, t + 2, ...
std::uint64_t uniqueMicrosecondsNow();

}  // namespace app
