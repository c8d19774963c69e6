#pragma once
// Where a new window goes: requested positions outside the desktop (or at its very edge)
// are replaced by the centre of the primary monitor.

#include <cstdint>
#include <optional>
#include <vector>

// A monitor's position and current video mode size, in pixels.
struct MonitorArea {
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::int32_t width = 0;
    std::int32_t height = 0;
};

struct DesktopBounds {
    std::int32_t left;
    std::int32_t top;
    std::int32_t right;
    std::int32_t bottom;
};

// The union of all monitors (left and top start at the largest int, right and bottom at the
// smallest, so an empty list contains nothing).
DesktopBounds desktopBounds(const std::vector<MonitorArea>& monitors);

// Adjusts the requested (x, y) of a window of the given size.
void placeWindow(std::int32_t& x, std::int32_t& y, std::int32_t width, std::int32_t height,
                 const DesktopBounds& desktop, const std::optional<MonitorArea>& primary);
