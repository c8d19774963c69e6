/*
 * Checks how the settings file is located, loaded and read as booleans. The load tests write small
 * INI files into a temporary folder, pass the path to setPathAndLoad and then query the same
 * AppConfig, so the return value and the stored settings are judged separately. That matters
 * because a load can succeed without supplying a setting, and can fail while older settings stay
 * in force. The number rules behind getBool are tested directly through parseConfigBool.
 */
#include "app/app_config.h"

#include <gtest/gtest.h>

#include <fstream>

#include "app/paths.h"
#include "tests/support/temp_folder.h"

namespace {

// Creates the parent folders first, because an ofstream does not make them. The stream is a
// temporary, so the text is flushed and the file closed before the next statement reads it.
void write(const std::filesystem::path& path, const std::string& text) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

TEST(ConfigPath, PrefersTheFolderThenLib) {
    testing_support::TempFolder folder;
    // With neither file present the answer is still the lib path, so a caller gets a usable path
    // rather than an empty one.
    EXPECT_EQ(app::getConfigPath(folder.path()), folder.path() / "lib" / "config.ini");
    write(folder.path() / "lib" / "config.ini", "");
    EXPECT_EQ(app::getConfigPath(folder.path()), folder.path() / "lib" / "config.ini");
    // Both files exist from here on, which shows that the one directly in the folder wins.
    write(folder.path() / "config.ini", "");
    EXPECT_EQ(app::getConfigPath(folder.path()), folder.path() / "config.ini");
}

struct ConfigCase {
    // The loads field is the result of setPathAndLoad; disableUpdation is what getBool gives with
    // the default "0". A false there can therefore come from a 0, a missing key, a value that is
    // no boolean or a rejected file.
    const char* fileText;
    bool loads;
    bool disableUpdation;
};

class ConfigFile : public ::testing::TestWithParam<ConfigCase> {};

TEST_P(ConfigFile, ReadsDisableUpdation) {
    testing_support::TempFolder folder;
    write(folder.path() / "config.ini", GetParam().fileText);
    app::AppConfig config;
    EXPECT_EQ(config.setPathAndLoad(folder.path() / "config.ini"), GetParam().loads);
    EXPECT_EQ(config.getBool("Debug.DisableUpdation", "0"), GetParam().disableUpdation);
}

// "01" counts as 1 and gives true, while the word "true" is no accepted boolean and falls back to
// the default "0". An empty file still loads.
INSTANTIATE_TEST_SUITE_P(
    Files, ConfigFile,
    ::testing::Values(ConfigCase{"[Debug]\nDisableUpdation=1\n", true, true},
                      ConfigCase{"[Debug]\nDisableUpdation=01\n", true, true},
                      ConfigCase{"[Debug]\nDisableUpdation=true\n", true, false},
                      ConfigCase{"[Debug]\nDisableUpdation=0\n", true, false},
                      ConfigCase{"[Other]\nDisableUpdation=1\n", true, false},
                      ConfigCase{"", true, false},
                      // Not INI as a whole: everything is ignored.
                      ConfigCase{"[Debug]\nDisableUpdation=1\n[Debug]\nX=1\n", false, false},
                      ConfigCase{"[Debug]\nDisableUpdation=1\nno equals sign\n", false, false}));

TEST(ConfigFile, MissingFileKeepsDefaultsAndLoads) {
    testing_support::TempFolder folder;
    app::AppConfig config;
    EXPECT_TRUE(config.setPathAndLoad(folder.path() / "absent.ini"));
    EXPECT_EQ(config.getString("Debug.DisableUpdation", "dflt"), "dflt");
    // The default here is "1", so the true result shows that the caller's default is passed
    // through and not a fixed false.
    EXPECT_TRUE(config.getBool("Debug.DisableUpdation", "1"));
}

TEST(ConfigFile, AFailedLoadKeepsEarlierValues) {
    testing_support::TempFolder folder;
    write(folder.path() / "good.ini", "[Debug]\nDisableUpdation=1\n");
    // A and B are different keys, so it is the repeated [Debug] section that makes the load fail.
    write(folder.path() / "bad.ini", "[Debug]\nA=1\n[Debug]\nB=1\n");
    app::AppConfig config;
    // Asserted rather than expected: without the first value in place, the checks below would
    // prove nothing.
    ASSERT_TRUE(config.setPathAndLoad(folder.path() / "good.ini"));
    EXPECT_FALSE(config.setPathAndLoad(folder.path() / "bad.ini"));
    // The default is "0", so true can only be the value kept from good.ini.
    EXPECT_TRUE(config.getBool("Debug.DisableUpdation", "0"));
}

// On every system: a folder or a file past the bound is ignored, the run goes on.
TEST(ConfigFile, AFolderOrAHugeFileIsIgnored) {
    testing_support::TempFolder folder;
    // The parent path is created as a folder, so "folder.ini" itself becomes a directory here.
    write(folder.path() / "folder.ini" / "inside", "[Debug]\nDisableUpdation=1\n");
    write(folder.path() / "huge.ini", "[Debug]\nDisableUpdation=1\n");
    // Grows the file to 209,715,200 bytes. The valid setting stays at the start, so reading just
    // the beginning would turn the value true and fail the test.
    std::filesystem::resize_file(folder.path() / "huge.ini", 200u << 20);
    for (const char* name : {"folder.ini", "huge.ini"}) {
        app::AppConfig config;
        EXPECT_TRUE(config.setPathAndLoad(folder.path() / name)) << name;
        EXPECT_FALSE(config.getBool("Debug.DisableUpdation", "0")) << name;
    }
}

TEST(ConfigBool, AcceptsOnlyZeroAndOneAsNumbers) {
    const struct {
        // The value field has meaning only where valid is true; the rejected rows just fill it
        // with false.
        const char* text;
        bool valid;
        bool value;
    } cases[] = {{"1", true, true},     {"0", true, false},   {"+1", true, true},
                 {"-0", true, false},   {"001", true, true},  {"000", true, false},
                 {"-1", false, false},  {"2", false, false},  {"true", false, false},
                 {"yes", false, false}, {" 1", false, false}, {"1 ", false, false},
                 {"", false, false},    {"+", false, false},  {"10", false, false}};
    for (const auto& c : cases) {
        // Starts from the opposite of the expected result, so a parser that reports success
        // without storing a value is caught.
        bool value = !c.value;
        EXPECT_EQ(app::parseConfigBool(c.text, value), c.valid) << c.text;
        if (c.valid) {
            EXPECT_EQ(value, c.value) << c.text;
        }
    }
}

}  // namespace
