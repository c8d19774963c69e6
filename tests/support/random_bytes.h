#pragma once
// Bytes that compress to nothing and repeat nowhere, the same for the same seed: test content
// whose every chunk is its own.

#include <cstddef>
#include <string>

namespace testing_support {

std::string randomBytes(std::size_t size, unsigned seed);

}  // namespace testing_support
