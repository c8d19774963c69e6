/*
 * Fills a string from a seeded Mersenne Twister, keeping the low byte of each draw.
 */
#include "tests/support/random_bytes.h"

#include <random>

namespace testing_support {

std::string randomBytes(std::size_t size, unsigned seed) {
    std::mt19937 generator(seed);
    std::string bytes(size, '\0');
    for (char& c : bytes)
        c = static_cast<char>(generator());
    return bytes;
}

}  // namespace testing_support
