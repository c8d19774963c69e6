/*
 * Holds the version, build and usage texts as compile-time constants.
 */
#pragma once

namespace app {

inline constexpr const char* kVersion = "0.2.8-250-gba1019320";
inline constexpr const char* kBuildKind = "Release";
inline constexpr const char* kUsageMessage = "Brumewell player";

}  // namespace app
