/*
 * Looks through the X server's resource string line by line; the first line starting with the key
 * decides, even when its value is unusable. The display connection is opened for this call and
 * closed on every return path.
 */
#include "platform/applied_dpi.h"

#include <X11/Xlib.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <sstream>
#include <string>

namespace platform {
namespace {

struct DisplayCloser {
    void operator()(Display* display) const { XCloseDisplay(display); }
};

}  // namespace

std::optional<std::uint32_t> appliedDpiSetting() {
    std::unique_ptr<Display, DisplayCloser> display(XOpenDisplay(nullptr));
    if (!display)
        return std::nullopt;
    const char* resources = XResourceManagerString(display.get());
    if (!resources)
        return std::nullopt;

    std::istringstream lines(resources);
    const std::string key = "Xft.dpi:";
    for (std::string line; std::getline(lines, line);) {
        if (line.compare(0, key.size(), key) != 0)
            continue;
        char* end = nullptr;
        const double value = std::strtod(line.c_str() + key.size(), &end);
        // An unmoved end means no number was found; the negated comparison also rejects NaN, and
        // the upper bound keeps the rounded value within 32 bits.
        if (end == line.c_str() + key.size() || !(value >= 0) || value > 100000)
            return std::nullopt;
        return static_cast<std::uint32_t>(std::lround(value));
    }
    return std::nullopt;
}

}  // namespace platform
