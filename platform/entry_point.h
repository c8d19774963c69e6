#pragma once

namespace platform {

// The portable start-up code, defined by the application. The Windows entry point converts
// its arguments to narrow UTF-8 text and calls it.
int applicationMain(int argc, char** argv);

}  // namespace platform
