/*
 * Turns theme names into colours, font specs and image specs, using tables compiled into the
 * program. One array of colour rows feeds two results: a map that serves lookups, with aliases
 * resolved, and a list that keeps the array's order. Each table is built by the first call that
 * needs it and is read-only afterwards. The three getters share one search that throws on an
 * unknown name, and they return copies, so a caller can keep a result without holding on to the
 * table.
 */
#include "gui/player_gui_constants.h"

#include <map>
#include <stdexcept>

#include "gui/theme_assets.h"

namespace {

// An entry whose value is nullptr copies the value of `alias` when the table is built.
struct ColorRow {
    const char* name;
    std::uint32_t value;
    // When set, it wins over value, which is then ignored, so alias rows just carry 0. The named
    // row must stand earlier in the array: the build resolves it with at(), which throws
    // std::out_of_range for a name not stored yet. "button-default" follows "bw" and so becomes
    // 0xFFD4B916.
    const char* alias;
};

// Alpha is the top byte and red the lowest: "red" is opaque with full red and no green or blue,
// and "white-125" has alpha 0x7D, which is 125. Names must be unique. A repeated name would
// overwrite the earlier map entry, and colorTable would then list both rows with the later value.
constexpr ColorRow kColorRows[] = {
    {"transparent", 0x00000000, nullptr},
    {"black", 0xFF000000, nullptr},
    {"white", 0xFFFFFFFF, nullptr},
    {"white-125", 0x7DFFFFFF, nullptr},
    {"red", 0xFF0000FF, nullptr},
    {"yellow", 0xF00BACFB, nullptr},
    {"bw", 0xFFD4B916, nullptr},
    {"button-default", 0, "bw"},
    {"so-blue-active", 0xFFB9A103, nullptr},
    {"so-blue-hover", 0, "so-blue-active"},
    {"so-blue-idle", 0xFFD4B800, nullptr},
    {"so-green-active", 0xFF188C05, nullptr},
    {"so-green-hover", 0, "so-green-active"},
    {"so-green-idle", 0xFF24B20D, nullptr},
    {"so-red", 0xFF3643F4, nullptr},
    {"so-grey", 0xFFA0A0A0, nullptr},
    {"so-restart-enable", 0xFF4A4A4A, nullptr},
    {"so-restart-disable", 0xFF9B9B9B, nullptr},
    {"so-white-active", 0, "white"},
    {"so-white-hover", 0, "white"},
    {"so-white-idle", 0xD2FFFFFF, nullptr},
    {"so-none-active", 0, "white"},
    {"so-none-hover", 0, "white"},
    {"so-none-idle", 0xD2FFFFFF, nullptr},
    {"player-button-main-default", 0xB24F4737, nullptr},
    {"player-button-main-hover", 0xFF4F4737, nullptr},
    {"player-button-secondary-default", 0xB2D4B800, nullptr},
    {"player-button-secondary-hover", 0xFFD4B800, nullptr},
    {"player-button-green-default", 0xB224B20D, nullptr},
    {"player-button-green-hover", 0xFF24B20D, nullptr},
    {"player-button-exit-default", 0xB23643F4, nullptr},
    {"player-button-exit-hover", 0xFF3643F4, nullptr},
    {"player-slider", 0xFFB7AF8B, nullptr},
    {"player-button-active-item", 0, "player-button-secondary-default"},
    {"player-button-active-decoder", 0, "player-button-green-default"},
    {"tutorial", 0, "player-button-main-hover"},
    {"plan-background", 0xE64F4737, nullptr},
    {"plan-button", 0xD204A527, nullptr},
    {"player-gamepad-button-default", 0xF0BBB5B0, nullptr},
    {"player-gamepad-button-hover", 0xF0DAD7D3, nullptr},
    {"player-menu-red-button-default", 0xF0625EBF, nullptr},
    {"player-menu-red-button-hover", 0xF0191DCE, nullptr},
    {"bottom-button-default", 0, "bw"},
    {"bottom-button-hover", 0xF0948813, nullptr},
    {"popupmenu-default", 0xEF838383, nullptr},
    {"popupmenu-hover", 0xFFE9DB81, nullptr},
    {"popupmenu-text-default", 0xFFFFFFFF, nullptr},
    {"popupmenu-text-disabled", 0xFF000000, nullptr},
    {"textedit-cursor", 0xFFFFFFFF, nullptr},
    {"modal-panel-body-na", 0xFF111111, nullptr},
    {"modal-panel-header", 0xEF312511, nullptr},
    {"modal-panel-body", 0xBE111111, nullptr},
    {"panel-body", 0xF24F4736, nullptr},
    {"grey-out-player", 0x86080705, nullptr},
    {"brumedash-hover-icon", 0xFFB54702, nullptr},
};

// Option flag bit 4: the text service forces auto-hinting.
constexpr std::uint32_t kFontOptions = 16;

const std::map<std::string, std::uint32_t>& colors() {
    static const std::map<std::string, std::uint32_t> map = [] {
        std::map<std::string, std::uint32_t> built;
        for (const ColorRow& row : kColorRows) {
            // Aliases copy their source as it is at this point of the table: no live link.
            built[row.name] = row.alias ? built.at(row.alias) : row.value;
        }
        return built;
    }();
    return map;
}

const std::map<std::string, FontSpec>& fonts() {
    static const std::map<std::string, FontSpec> map = {
        {"updater-bold",
         {theme_assets::kInterBold, theme_assets::kInterBoldSize, 13, kFontOptions}},
        {"updater-bold-small",
         {theme_assets::kInterBold, theme_assets::kInterBoldSize, 10, kFontOptions}},
        {"header", {theme_assets::kInterBold, theme_assets::kInterBoldSize, 12, kFontOptions}},
        {"default",
         {theme_assets::kInterRegular, theme_assets::kInterRegularSize, 12, kFontOptions}},
        {"small", {theme_assets::kInterRegular, theme_assets::kInterRegularSize, 8, kFontOptions}},
    };
    return map;
}

const std::map<std::string, SurfaceSpec>& surfaces() {
    static const std::map<std::string, SurfaceSpec> map = {
        {"controls", {theme_assets::kControlsPng, theme_assets::kControlsPngSize}},
        {"updater", {theme_assets::kUpdaterPng, theme_assets::kUpdaterPngSize}},
    };
    return map;
}

// Returns a reference into the map, so the map must outlive the result. The tables here are
// function-local statics and meet that; a temporary map would leave the reference dangling.
template <typename Map>
const typename Map::mapped_type& lookup(const Map& map, const std::string& name) {
    const auto found = map.find(name);
    if (found == map.end())
        throw std::runtime_error("bad");
    return found->second;
}

}  // namespace

std::uint32_t PlayerGUIConstants::getColor(const std::string& name) {
    return lookup(colors(), name);
}

FontSpec PlayerGUIConstants::getFont(const std::string& name) {
    return lookup(fonts(), name);
}

SurfaceSpec PlayerGUIConstants::getSurface(const std::string& name) {
    return lookup(surfaces(), name);
}

// Walks the rows rather than the map, because std::map iterates in name order and would lose the
// theme's order. Values still come from colors(), so "button-default" is listed as 0xFFD4B916 and
// not as the 0 in its row.
const std::vector<std::pair<std::string, std::uint32_t>>& PlayerGUIConstants::colorTable() {
    static const std::vector<std::pair<std::string, std::uint32_t>> table = [] {
        std::vector<std::pair<std::string, std::uint32_t>> rows;
        for (const ColorRow& row : kColorRows)
            rows.emplace_back(row.name, colors().at(row.name));
        return rows;
    }();
    return table;
}

// The length is passed along with the pointer, so the embedded text needs no terminating zero. The
// result is an independent copy.
std::string PlayerGUIConstants::fontLicense() {
    return {reinterpret_cast<const char*>(theme_assets::kInterLicense),
            theme_assets::kInterLicenseSize};
}
