#pragma once
// The window icon's images, embedded at build time.

#include <cstddef>
#include <cstdint>

namespace icon_assets {

extern const std::uint8_t kIcon32Png[];
extern const std::size_t kIcon32PngSize;
extern const std::uint8_t kIcon64Png[];
extern const std::size_t kIcon64PngSize;

}  // namespace icon_assets
