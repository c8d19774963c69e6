#pragma once
// The theme's files, embedded into the executable at build time (cmake/EmbedAssets.cmake).

#include <cstddef>
#include <cstdint>

namespace theme_assets {

extern const std::uint8_t kInterRegular[];  // Inter Regular, OpenType (CFF)
extern const std::size_t kInterRegularSize;
extern const std::uint8_t kInterBold[];  // Inter Bold, OpenType (CFF)
extern const std::size_t kInterBoldSize;
extern const std::uint8_t kInterLicense[];  // the faces' copyright and licence text
extern const std::size_t kInterLicenseSize;
extern const std::uint8_t kControlsPng[];  // skin atlas, 512 x 512
extern const std::size_t kControlsPngSize;
extern const std::uint8_t kUpdaterPng[];  // updater screens' atlas, 1024 x 1024
extern const std::size_t kUpdaterPngSize;

}  // namespace theme_assets
