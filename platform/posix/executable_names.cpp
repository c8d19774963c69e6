/*
 * Holds the file names of both executables, without an extension.
 */
#include "platform/executable_names.h"

namespace platform {

const char* const kPlayerExecutableName = "Brumewell";
const char* const kUpdaterExecutableName = "BrumewellClient";

}  // namespace platform
