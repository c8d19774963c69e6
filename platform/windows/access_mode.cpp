#include "platform/access_mode.h"

namespace platform {

// Windows files carry no POSIX permission bits: the release's access mode is ignored.
void applyAccessMode(const std::filesystem::path&, unsigned) {}

}  // namespace platform
