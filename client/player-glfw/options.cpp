/*
 * Defines the option variables and registers them with gflags.
 */
#include "client/player-glfw/options.h"

DEFINE_string(branch, "", "branch for updating");
DEFINE_bool(firewall, false, "setup execution for firewall");
