#include "net/chunker.h"

#include <algorithm>
#include <array>

namespace net {
namespace {

// The gear table: one random 64-bit value per byte, from splitmix64 started at kGearSeed.
constexpr std::uint64_t kGearSeed = 0x6272756d6577656cULL;

constexpr std::array<std::uint64_t, 256> makeGear() {
    std::array<std::uint64_t, 256> table{};
    std::uint64_t state = kGearSeed;
    for (std::uint64_t& value : table) {
        state += 0x9e3779b97f4a7c15ULL;
        std::uint64_t z = state;
        z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
        z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
        value = z ^ (z >> 31);
    }
    return table;
}

constexpr std::array<std::uint64_t, 256> kGear = makeGear();

// The high bits of the fingerprint depend on the most bytes (up to 64), so the tests look
// there. 2^16 is the average; two bits more before it and two fewer after it keep most
// chunks near the average.
constexpr std::uint64_t kStrictMask = ~0ULL << (64 - 18);
constexpr std::uint64_t kLooseMask = ~0ULL << (64 - 14);

}  // namespace

std::size_t Chunker::scan(const unsigned char* data, std::size_t size, bool& cut) {
    cut = false;
    std::size_t taken = 0;
    if (pending_ < kMinChunk) {
        // Nothing before the minimum can end a chunk: not even hashed.
        taken = std::min<std::size_t>(kMinChunk - pending_, size);
        pending_ += static_cast<std::uint32_t>(taken);
    }
    std::uint64_t fingerprint = fingerprint_;
    std::uint32_t pending = pending_;
    while (taken < size) {
        fingerprint = (fingerprint << 1) + kGear[data[taken++]];
        ++pending;
        const std::uint64_t mask = pending < kAverageChunk ? kStrictMask : kLooseMask;
        if ((fingerprint & mask) == 0 || pending >= kMaxChunk) {
            cut = true;
            fingerprint_ = 0;
            pending_ = 0;
            return taken;
        }
    }
    fingerprint_ = fingerprint;
    pending_ = pending;
    return taken;
}

}  // namespace net
