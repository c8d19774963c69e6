#pragma once
// The application icon in each size of the icon theme, embedded at build time from
// gui/assets/icon-<size>.png.

#include <cstddef>
#include <cstdint>

namespace icon_files {

extern const std::uint8_t kIcon16Png[];
extern const std::size_t kIcon16PngSize;
extern const std::uint8_t kIcon24Png[];
extern const std::size_t kIcon24PngSize;
extern const std::uint8_t kIcon32Png[];
extern const std::size_t kIcon32PngSize;
extern const std::uint8_t kIcon48Png[];
extern const std::size_t kIcon48PngSize;
extern const std::uint8_t kIcon64Png[];
extern const std::size_t kIcon64PngSize;
extern const std::uint8_t kIcon128Png[];
extern const std::size_t kIcon128PngSize;
extern const std::uint8_t kIcon256Png[];
extern const std::size_t kIcon256PngSize;

}  // namespace icon_files
