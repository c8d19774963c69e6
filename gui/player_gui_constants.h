#pragma once
// The theme: colours, fonts and images of the user interface, looked up by name.
//
// Threads: the tables are built once, on first use, behind function-local statics; lookups
// may then run on any thread. A name missing from its table throws std::runtime_error("bad").

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

// A font of the theme: embedded face data, point size and the text service's option flags.
struct FontSpec {
    const std::uint8_t* data = nullptr;
    std::size_t size = 0;
    std::int32_t points = 0;
    std::uint32_t flags = 0;
};

// An image of the theme: embedded PNG data.
struct SurfaceSpec {
    const std::uint8_t* data = nullptr;
    std::size_t size = 0;
};

class PlayerGUIConstants {
public:
    // Colours are 0xAABBGGRR (red in the lowest byte).
    static std::uint32_t getColor(const std::string& name);
    static FontSpec getFont(const std::string& name);
    static SurfaceSpec getSurface(const std::string& name);

    // Every colour with its value, in the theme's order (aliases already resolved).
    static const std::vector<std::pair<std::string, std::uint32_t>>& colorTable();
    // The embedded faces' copyright and licence text (SIL Open Font License).
    static std::string fontLicense();
};
