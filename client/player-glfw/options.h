#pragma once
// The program's two command-line options, defined in options.cpp.

#include <gflags/gflags.h>

DECLARE_string(branch);
DECLARE_bool(firewall);

namespace client {

// The names of the program's own options, the ones its help lists.
inline constexpr const char* kProgramOptions[] = {"branch", "firewall"};

}  // namespace client
