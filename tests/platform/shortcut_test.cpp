#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "log_capture.h"
#include "platform/desktop_shortcuts.h"
#include "platform/linux/desktop_entry.h"
#include "platform/shortcut_maker.h"
#include "scoped_environment.h"
#include "tests/support/temp_folder.h"

namespace {

namespace fs = std::filesystem;

std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

void writeFile(const fs::path& path, const std::string& text) {
    // An ofstream does not create folders, and its failure would go unnoticed here.
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

unsigned modeOf(const fs::path& path) {
    // lstat describes a link itself and not what it points to. The mask below drops the file type
    // bits and keeps the permission, setuid, setgid and sticky bits.
    struct stat info {};
    ::lstat(path.c_str(), &info);
    return info.st_mode & 07777;
}

// What desktop-file-validate says of an entry: empty when it has nothing to say.
std::string validate(const fs::path& entry) {
    const fs::path report = entry.parent_path() / "validate.out";
    const std::string command =
        "desktop-file-validate '" + entry.string() + "' >'" + report.string() + "' 2>&1";
    const int status = std::system(command.c_str());
    std::string text = readFile(report);
    fs::remove(report);
    return status == 0 ? text : "exit status " + std::to_string(status) + ": " + text;
}

class ShortCutMakerTest : public testing::Test {
protected:
    // The paths are declared further down, yet they are ready here, because members are
    // initialised before the constructor's body runs.
    ShortCutMakerTest() {
        fs::create_directories(desktop);
        writeFile(target, "updater");
    }

    // The && keeps addShortCut from running after a failed Init, where it would log a warning of
    // its own.
    bool addShortCut() {
        platform::WindowsShortCutMaker maker(desktop);
        return maker.Init() && maker.addShortCut(target, platform::shortcutFileName("Brumewell"));
    }

    testing_support::TempFolder temp;
    const fs::path desktop = temp.path() / "Desktop";
    const fs::path target = temp.path() / "Brumewell" / "lib" / "BrumewellClient";
    const fs::path entry = desktop / "Brumewell.desktop";
};

TEST_F(ShortCutMakerTest, WritesAnExecutableDesktopEntry) {
    LogCapture log;
    const mode_t oldMask = ::umask(077);  // the entry's mode must not depend on the umask
    const bool made = addShortCut();
    ::umask(oldMask);

    ASSERT_TRUE(made);
    EXPECT_EQ(modeOf(entry), 0755u);
    EXPECT_EQ(readFile(entry),
              "[Desktop Entry]\n"
              "Type=Application\n"
              "Name=Brumewell\n"
              "Comment=Updates Brumewell and starts it\n"
              "Icon=brumewell\n"
              "Exec=\"" +
                  target.string() +
                  "\"\n"
                  "Terminal=false\n"
                  "Categories=Game;\n"
                  "StartupWMClass=BrumewellClient\n");
    EXPECT_EQ(validate(entry), "");
    EXPECT_EQ(log.lines(), std::vector<std::string>{});
}

TEST_F(ShortCutMakerTest, LeavesAnExistingEntryAlone) {
    writeFile(entry, "the user's own");
    fs::permissions(entry, fs::perms(0644));

    // An entry that is already there counts as success, and neither its text nor its 0644 mode may
    // change.
    EXPECT_TRUE(addShortCut());
    EXPECT_EQ(readFile(entry), "the user's own");
    EXPECT_EQ(modeOf(entry), 0644u);
}

TEST_F(ShortCutMakerTest, NeverWritesThroughALink) {
    const fs::path elsewhere = temp.path() / "elsewhere.desktop";
    // The link dangles, so an open that followed it would create elsewhere.desktop; its absence
    // shows that nothing was written through the link.
    fs::create_symlink(elsewhere, entry);

    EXPECT_TRUE(addShortCut());
    EXPECT_FALSE(fs::exists(elsewhere));
}

TEST_F(ShortCutMakerTest, WarnsWhenTheTargetIsMissing) {
    fs::remove(target);
    LogCapture log;

    EXPECT_FALSE(addShortCut());
    // symlink_status looks at the name itself, so even a dangling link left behind would be
    // noticed.
    EXPECT_FALSE(fs::exists(fs::symlink_status(entry)));
    EXPECT_EQ(log.lines(),
              std::vector<std::string>{
                  "W platform::WindowsShortCutMaker::addShortCut: Source file for shortcut "
                  "doesn't exist"});
}

TEST_F(ShortCutMakerTest, WarnsWhenNotInitialised) {
    LogCapture log;
    platform::WindowsShortCutMaker maker(desktop);

    // The target exists, so the skipped Init is the only reason for the refusal.
    EXPECT_FALSE(maker.addShortCut(target, platform::shortcutFileName("Brumewell")));
    EXPECT_FALSE(fs::exists(entry));
    EXPECT_EQ(log.lines(),
              std::vector<std::string>{"W platform::WindowsShortCutMaker::addShortCut: Run "
                                       "WindowsShortCutMaker::Init() first"});
}

TEST_F(ShortCutMakerTest, FailsQuietlyWithoutADesktopFolder) {
    // Works because the desktop folder is still empty. The maker must not create it again.
    fs::remove(desktop);
    LogCapture log;

    EXPECT_FALSE(addShortCut());
    EXPECT_FALSE(fs::exists(desktop));
    EXPECT_EQ(log.lines(), std::vector<std::string>{});
}

TEST_F(ShortCutMakerTest, UsesTheUsersDesktopByDefault) {
    const ScopedEnvironment home("HOME", temp.path().string());
    // Points to a folder that was not created, so the real user's desktop settings there cannot
    // redirect the result away from HOME.
    const ScopedEnvironment config("XDG_CONFIG_HOME", (temp.path() / "config").string());
    platform::WindowsShortCutMaker maker;

    ASSERT_TRUE(maker.Init());
    EXPECT_EQ(maker.desktopFolder(), desktop);
    EXPECT_TRUE(maker.addShortCut(target, platform::shortcutFileName("Brumewell")));
    EXPECT_TRUE(fs::exists(entry));
}

TEST(DesktopEntryTest, QuotesTheProgramForExec) {
    const std::string text =
        platform::desktopEntryText(R"(/home/a b/$x/100%/q"t/b\s/`c`)", "Brum\nwell");
    EXPECT_NE(text.find("\nExec="
                        R"("/home/a b/\\$x/100%%/q\\"t/b\\\\s/\\`c\\`")"
                        "\n"),
              std::string::npos)
        << text;
    // A real line break would end the Name line early, so it has to appear as a backslash followed
    // by n.
    EXPECT_NE(text.find("\nName=Brum\\nwell\n"), std::string::npos) << text;
}

// The desktop shortcut, the menu entry and the icons, in a home of their own.
class DesktopShortcutsTest : public testing::Test {
protected:
    DesktopShortcutsTest() {
        fs::create_directories(places.desktop);
        fs::create_directories(places.data);
        writeFile(target, "updater");
    }

    fs::path menuEntry() const { return places.data / "applications" / "brumewell.desktop"; }
    fs::path icon(const std::string& size) const {
        return places.data / "icons" / "hicolor" / size / "apps" / "brumewell.png";
    }

    testing_support::TempFolder temp;
    const platform::DesktopPlaces places{temp.path() / "Desktop", temp.path() / "share"};
    const fs::path target = places.data / "Brumewell" / "lib" / "BrumewellClient";
    const std::vector<std::string> sizes{"16x16", "24x24",   "32x32",  "48x48",
                                         "64x64", "128x128", "256x256"};
};

TEST_F(DesktopShortcutsTest, PutsTheShortcutTheMenuEntryAndTheIcons) {
    LogCapture log;
    platform::addDesktopShortcuts(target, places);

    EXPECT_EQ(log.lines(), std::vector<std::string>{});
    EXPECT_EQ(readFile(places.desktop / "Brumewell.desktop"), readFile(menuEntry()));
    EXPECT_EQ(modeOf(menuEntry()), 0644u);
    EXPECT_EQ(validate(menuEntry()), "");
    for (const std::string& size : sizes) {
        SCOPED_TRACE(size);
        const std::string png = readFile(icon(size));
        ASSERT_GT(png.size(), 8u);
        EXPECT_EQ(png.substr(1, 3), "PNG");
        // Its own size: the width in the header is the folder's.
        const auto width =
            (static_cast<unsigned char>(png[18]) << 8) | static_cast<unsigned char>(png[19]);
        EXPECT_EQ(std::to_string(width) + "x" + std::to_string(width), size);
    }
}

TEST_F(DesktopShortcutsTest, WithoutADesktopFolderLogsAndStillMakesTheMenuEntry) {
    fs::remove(places.desktop);
    LogCapture log;
    platform::addDesktopShortcuts(target, places);

    EXPECT_EQ(log.lines(),
              std::vector<std::string>{"W platform::addDesktopShortcuts: no desktop folder, so no "
                                       "desktop shortcut: \"" +
                                       places.desktop.string() + "\""});
    EXPECT_FALSE(fs::exists(places.desktop));
    EXPECT_TRUE(fs::is_regular_file(menuEntry()));
    EXPECT_TRUE(fs::is_regular_file(icon("48x48")));
}

TEST_F(DesktopShortcutsTest, LeavesWhatIsThereAlone) {
    writeFile(menuEntry(), "edited by the user");
    writeFile(icon("32x32"), "the user's icon");
    platform::addDesktopShortcuts(target, places);

    EXPECT_EQ(readFile(menuEntry()), "edited by the user");
    EXPECT_EQ(readFile(icon("32x32")), "the user's icon");
    EXPECT_TRUE(fs::is_regular_file(icon("64x64")));
}

// A link anywhere below the data folder, to a folder or a file elsewhere: nothing is written
// there, and what fails is logged.
TEST_F(DesktopShortcutsTest, NeverWritesThroughALink) {
    struct Case {
        const char* name;
        fs::path link;  // below the data folder
        bool toFolder;  // the link leads to a folder (else to a file that does not exist)
        bool menuWritten;
    };
    const Case cases[] = {
        {"applications", "applications", true, false},
        {"the entry itself", "applications/brumewell.desktop", false, false},
        {"icons", "icons", true, true},
        {"hicolor", "icons/hicolor", true, true},
        {"a size", "icons/hicolor/48x48", true, true},
        {"apps", "icons/hicolor/48x48/apps", true, true},
        {"an icon", "icons/hicolor/48x48/apps/brumewell.png", false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testing_support::TempFolder root;
        const platform::DesktopPlaces here{root.path() / "Desktop", root.path() / "share"};
        const fs::path elsewhere = root.path() / "elsewhere";
        fs::create_directories(here.desktop);
        fs::create_directories((here.data / c.link).parent_path());
        if (c.toFolder) {
            fs::create_directories(elsewhere);
            fs::create_directory_symlink(elsewhere, here.data / c.link);
        } else {
            fs::create_symlink(elsewhere, here.data / c.link);
        }
        LogCapture log;
        platform::addDesktopShortcuts(target, here);

        if (c.toFolder) {
            EXPECT_TRUE(fs::is_empty(elsewhere));
        } else {
            EXPECT_FALSE(fs::exists(elsewhere));
        }
        EXPECT_EQ(fs::is_regular_file(here.data / "applications" / "brumewell.desktop"),
                  c.menuWritten);
        EXPECT_EQ(log.lines().empty(), !c.toFolder);
    }
}

}  // namespace
