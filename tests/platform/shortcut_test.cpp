/*
 * Checks how a desktop shortcut is made and how its text is escaped. The fixture builds a desktop
 * folder and a target file in a temporary place, and its helper runs Init and then addShortCut on
 * a new maker. Tests change one condition beforehand, such as a missing target or a file already
 * in the entry's place, and then look at the file system and the captured log. The escaping test
 * works on the generated text alone.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "log_capture.h"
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
    // Under this mask a file requested with 0755 would end up as 0700. The mask belongs to the
    // whole process, so it is put back before ASSERT_TRUE can leave the function.
    const mode_t oldMask = ::umask(077);  // the entry's mode must not depend on the umask
    const bool made = addShortCut();
    ::umask(oldMask);

    ASSERT_TRUE(made);
    EXPECT_EQ(modeOf(entry), 0755u);
    EXPECT_EQ(readFile(entry),
              "[Desktop Entry]\n"
              "Type=Application\n"
              "Name=Brumewell\n"
              "Exec=\"" +
                  target.string() +
                  "\"\n"
                  "Terminal=false\n");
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

}  // namespace
