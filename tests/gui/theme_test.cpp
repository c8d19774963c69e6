// The theme tables: colours in their order with copied aliases, fonts sharing their faces,
// the embedded images and faces, and "bad" for names the theme does not have.

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <stdexcept>
#include <string>

#include "gui/player_gui_constants.h"

namespace {

// Gives back the text of the std::runtime_error that call throws. If nothing is thrown, the
// bracketed text makes a comparison with "bad" fail readably; an exception of another type is not
// caught here. The parameter is a plain function pointer, so a lambda passed in must capture
// nothing.
std::string thrownText(void (*call)()) {
    try {
        call();
    } catch (const std::runtime_error& error) {
        return error.what();
    }
    return "(nothing thrown)";
}

// Shifts make the result independent of the machine's byte order: 00 00 02 00 gives 2 << 8 = 512.
// Widening to unsigned 32 bits first keeps the top bit of bytes[0] out of an int's sign.
std::uint32_t bigEndian32(const std::uint8_t* bytes) {
    return (std::uint32_t{bytes[0]} << 24) | (std::uint32_t{bytes[1]} << 16) |
           (std::uint32_t{bytes[2]} << 8) | bytes[3];
}

}  // namespace

TEST(Theme, ColourTableHasItsFiftyFiveNamesInOrder) {
    const auto& table = PlayerGUIConstants::colorTable();
    // A shorter table must end the test here, before table[33] is read.
    ASSERT_EQ(table.size(), 55u);
    EXPECT_EQ(table.front().first, "transparent");
    EXPECT_EQ(table[7].first, "button-default");
    EXPECT_EQ(table[33].first, "player-button-active-item");
    EXPECT_EQ(table.back().first, "brumedash-hover-icon");
    std::set<std::string> names;
    // Looking up a name must give the value stored beside it, so getColor() and the table have to
    // agree on every entry.
    for (const auto& [name, value] : table) {
        names.insert(name);
        EXPECT_EQ(PlayerGUIConstants::getColor(name), value) << name;
    }
    // The set drops repeated names, so 55 here means that none occurs twice.
    EXPECT_EQ(names.size(), 55u);
}

TEST(Theme, ColourValuesAndAliases) {
    struct Row {
        const char* name;
        std::uint32_t value;
    };
    // "bw", "button-default" and "bottom-button-default" hold one value; changing one of them
    // alone fails here.
    const Row rows[] = {
        {"transparent", 0x00000000},  // transparent, not opaque black
        {"black", 0xFF000000},
        {"yellow", 0xF00BACFB},
        {"bw", 0xFFD4B916},
        {"button-default", 0xFFD4B916},
        {"bottom-button-default", 0xFFD4B916},
        {"so-blue-hover", 0xFFB9A103},
        {"so-green-hover", 0xFF188C05},
        {"so-white-active", 0xFFFFFFFF},
        {"player-button-active-item", 0xB2D4B800},
        {"player-button-active-decoder", 0xB224B20D},
        {"tutorial", 0xFF4F4737},
        {"grey-out-player", 0x86080705},
        {"brumedash-hover-icon", 0xFFB54702},
    };
    for (const Row& row : rows)
        EXPECT_EQ(PlayerGUIConstants::getColor(row.name), row.value) << row.name;
}

TEST(Theme, FontsShareTheirFaces) {
    const FontSpec regular = PlayerGUIConstants::getFont("default");
    const FontSpec small = PlayerGUIConstants::getFont("small");
    const FontSpec bold = PlayerGUIConstants::getFont("updater-bold");
    const FontSpec boldSmall = PlayerGUIConstants::getFont("updater-bold-small");
    const FontSpec header = PlayerGUIConstants::getFont("header");
    // These compare addresses, not contents: fonts of one face point at the same embedded bytes.
    EXPECT_EQ(regular.data, small.data);
    EXPECT_EQ(bold.data, boldSmall.data);
    EXPECT_EQ(bold.data, header.data);
    EXPECT_NE(regular.data, bold.data);
    EXPECT_EQ(bold.points, 13);
    EXPECT_EQ(boldSmall.points, 10);
    EXPECT_EQ(header.points, 12);
    EXPECT_EQ(regular.points, 12);
    EXPECT_EQ(small.points, 8);
    for (const FontSpec& spec : {regular, small, bold, boldSmall, header}) {
        EXPECT_EQ(spec.flags, 16u);
        // OpenType with CFF outlines.
        ASSERT_GT(spec.size, 4u);
        EXPECT_EQ(std::memcmp(spec.data, "OTTO", 4), 0);
    }
    EXPECT_NE(PlayerGUIConstants::fontLicense().find("OFL"), std::string::npos);
}

TEST(Theme, ImagesAreThePngAtlases) {
    struct Row {
        const char* name;
        std::uint32_t size;
    };
    for (const Row& row : {Row{"controls", 512}, Row{"updater", 1024}}) {
        const SurfaceSpec spec = PlayerGUIConstants::getSurface(row.name);
        // The signature (8 bytes) and the IHDR chunk (4 length, 4 type, 13 data, 4 checksum) make
        // 33 bytes, so the reads below, up to byte 25, stay inside the image.
        ASSERT_GT(spec.size, 33u) << row.name;
        EXPECT_EQ(std::memcmp(spec.data, "\x89PNG\r\n\x1a\n", 8), 0) << row.name;
        // IHDR's data starts at 8 + 4 + 4 = 16, with the height four bytes after the width.
        EXPECT_EQ(bigEndian32(spec.data + 16), row.size) << row.name;  // IHDR width
        EXPECT_EQ(bigEndian32(spec.data + 20), row.size) << row.name;  // IHDR height
        EXPECT_EQ(spec.data[24], 8) << row.name;                       // bits per channel
        EXPECT_EQ(spec.data[25], 6) << row.name;                       // RGBA
    }
}

TEST(Theme, UnknownNamesThrowBad) {
    EXPECT_EQ(thrownText([] { PlayerGUIConstants::getColor("no-such-colour"); }), "bad");
    // Font names are case sensitive: "default" exists, "Default" does not.
    EXPECT_EQ(thrownText([] { PlayerGUIConstants::getFont("Default"); }), "bad");
    EXPECT_EQ(thrownText([] { PlayerGUIConstants::getSurface(""); }), "bad");
}
