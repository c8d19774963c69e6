/*
 * Finds the rectangle around all monitors and checks a requested window position against it, each
 * axis on its own. In placeWindow 0 also serves as the mark for centring, so a requested 0 is
 * centred too.
 */
#include "graphics/window_placement.h"

#include <algorithm>
#include <limits>

DesktopBounds desktopBounds(const std::vector<MonitorArea>& monitors) {
    DesktopBounds bounds{
        std::numeric_limits<std::int32_t>::max(), std::numeric_limits<std::int32_t>::max(),
        std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::min()};
    for (const MonitorArea& monitor : monitors) {
        bounds.left = std::min(bounds.left, monitor.x);
        bounds.right = std::max(bounds.right, monitor.x + monitor.width);
        bounds.top = std::min(bounds.top, monitor.y);
        bounds.bottom = std::max(bounds.bottom, monitor.y + monitor.height);
    }
    return bounds;
}

void placeWindow(std::int32_t& x, std::int32_t& y, std::int32_t width, std::int32_t height,
                 const DesktopBounds& desktop, const std::optional<MonitorArea>& primary) {
    // For a single 1920x1080 monitor at the origin, x is kept from 1 to 1919 and y from 21 to
    // 1059.
    if (x >= desktop.right || x <= desktop.left)
        x = 0;
    // The bounds are compared in 64 bits: with no monitor they sit at the int limits.
    const std::int64_t top = static_cast<std::int64_t>(desktop.top) + 20;
    const std::int64_t bottom = static_cast<std::int64_t>(desktop.bottom) - 20;
    if (y >= bottom || y <= top)
        y = 0;
    // Without a primary monitor, rejected coordinates stay 0.
    if (!primary)
        return;
    // A window 1280 wide on a 1920 wide monitor goes to 320.
    if (x == 0)
        x = (primary->width - width) / 2;
    if (y == 0)
        y = (primary->height - height) / 2;
}
