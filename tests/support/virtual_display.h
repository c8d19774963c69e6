#pragma once
// A virtual X server for tests that need a display (label xvfb). When DISPLAY is not set,
// the first test of the process starts Xvfb on a display number that Xvfb picks itself
// (-displayfd, so parallel tests never collide) and points DISPLAY at it; the server is
// stopped when the tests end. With DISPLAY already set, that display is used.

namespace virtual_display {

// True when a display is available (started or given). Safe to call more than once.
bool ensure();

}  // namespace virtual_display
