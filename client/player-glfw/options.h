#pragma once
// The program's two command-line options, defined in options.cpp.

#include <gflags/gflags.h>

DECLARE_string(branch);
DECLARE_bool(firewall);
