/*
 * Holds the Windows file names of the two executables, .exe suffix included.
 */
#include "platform/executable_names.h"

namespace platform {

const char* const kPlayerExecutableName = "Brumewell.exe";
const char* const kUpdaterExecutableName = "BrumewellClient.exe";

}  // namespace platform
