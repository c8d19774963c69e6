// The whole-file digest of a patch is fed by two threads out of order; it must come out as the
// file's own, and hold no more than its bound however far one thread gets ahead.

#include "updater/tasks/in_order_digest.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "net/sha256.h"
#include "tests/support/random_bytes.h"

namespace {

using updater::tasks::InOrderDigest;

constexpr std::uint64_t kStretch = 3 * 1024 * 1024 + 17;

// Each thread makes every other stretch, in order, as the two workers take pieces.
void feedEveryOther(InOrderDigest& digest, const std::string& file, std::size_t parity) {
    const std::size_t count = (file.size() + kStretch - 1) / kStretch;
    for (std::size_t stretch = parity; stretch < count; stretch += 2) {
        const std::uint64_t offset = stretch * kStretch;
        const std::uint64_t size = std::min<std::uint64_t>(kStretch, file.size() - offset);
        InOrderDigest::Room room;
        ASSERT_TRUE(digest.reserve(offset, size, room));
        // Added in small parts, as a transfer hands them over.
        for (std::uint64_t at = 0; at < size; at += 65536) {
            const auto part = std::min<std::uint64_t>(65536, size - at);
            digest.add(room, offset + at, file.data() + offset + at, part);
        }
        digest.release(room);
    }
}

TEST(InOrderDigestTest, StretchesFromTwoThreadsGiveTheWholeFilesDigest) {
    // Larger than the bound many times over: the thread ahead has to wait.
    const std::string file = testing_support::randomBytes(5 * InOrderDigest::kHeldBytes + 5, 7);
    InOrderDigest digest;
    std::thread other([&] { feedEveryOther(digest, file, 1); });
    feedEveryOther(digest, file, 0);
    other.join();
    EXPECT_EQ(digest.hashedBytes(), file.size());
    EXPECT_EQ(digest.finishHex(), net::sha256Hex(file));
}

TEST(InOrderDigestTest, AStretchAheadWaitsForRoomUntilAbandoned) {
    InOrderDigest digest;
    InOrderDigest::Room ahead;
    ASSERT_TRUE(digest.reserve(100, InOrderDigest::kHeldBytes, ahead));
    std::atomic<bool> returned{false};
    bool reserved = true;
    std::thread waiter([&] {
        InOrderDigest::Room room;
        reserved = digest.reserve(100 + InOrderDigest::kHeldBytes, 1, room);
        returned = true;
    });
    // The next bytes never wait, whatever is held.
    InOrderDigest::Room next;
    EXPECT_TRUE(digest.reserve(0, 100, next));
    EXPECT_FALSE(returned);
    digest.abandon();
    waiter.join();
    EXPECT_FALSE(reserved);
}

}  // namespace
