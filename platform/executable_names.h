#pragma once
// File names of the product's executables on this system.

namespace platform {

extern const char* const kPlayerExecutableName;   // "Brumewell.exe" / "Brumewell"
extern const char* const kUpdaterExecutableName;  // "BrumewellClient.exe" / "BrumewellClient"

}  // namespace platform
