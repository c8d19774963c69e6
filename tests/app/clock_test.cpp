#include "app/clock.h"

#include <gtest/gtest.h>

#include <chrono>

namespace {

TEST(Clock, IsWallTimeInMicroseconds) {
    using namespace std::chrono;
    const auto wall = duration_cast<microseconds>(system_clock::now().time_since_epoch()).count();
    const auto clock = static_cast<long long>(app::microsecondsNow());
    EXPECT_LT(std::llabs(clock - wall), 5'000'000);
}

// Many calls land in the same microsecond: each still gets its own, larger value.
TEST(Clock, UniqueValuesStrictlyIncrease) {
    std::uint64_t previous = app::uniqueMicrosecondsNow();
    for (int i = 0; i < 100000; ++i) {
        const std::uint64_t next = app::uniqueMicrosecondsNow();
        ASSERT_GT(next, previous);
        previous = next;
    }
}

}  // namespace
