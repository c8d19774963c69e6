// gflags' file options through the updater's own option parsing: flag files are bounded
// local files, and no file option ends the process or fills the memory.

#include <gflags/gflags.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "client/player-glfw/options.h"
#include "client/player-glfw/startup.h"
#include "tests/client/arguments.h"
#include "tests/platform/scoped_environment.h"
#include "tests/support/temp_folder.h"

namespace {

namespace fs = std::filesystem;

using testing_support::Arguments;

void write(const fs::path& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

struct Parsed {
    std::string branch;
    bool firewall;
    std::string errors;
};

// Changes the global flags and does not restore them, so the caller must hold a FlagSaver before
// calling. The result holds copies, which stay valid after the flags are reset.
Parsed parse(std::vector<std::string> arguments) {
    Arguments argv(std::move(arguments));
    testing::internal::CaptureStderr();
    client::parseOptions(argv.argc(), argv.argv());
    const std::string errors = testing::internal::GetCapturedStderr();
    return {FLAGS_branch, FLAGS_firewall, errors};
}

TEST(FlagFile, ReadsABoundedRegularFileAndNeverEndsTheProcess) {
    testing_support::TempFolder folder;
    const fs::path dir = folder.path();
    // Has a comment, a blank line and padding around an option, none of which may disturb parsing.
    // The unknown last option must be reported without undoing the ones before it.
    write(dir / "flags", "# the tester's flags\n\n  --branch=beta  \n--firewall\n--bogus=1\n");
    // Lines before the first program name apply to every program, later ones only under a matching
    // name. "Brumew*Client" fits BrumewellClient, so branch goes from "all" to "ours" and "other"
    // is skipped.
    write(dir / "sections",
          "--branch=all\nOtherProgram\n--branch=other\nBrumew*Client ?x\n--branch=ours\n");
    write(dir / "nested", "--flagfile=" + (dir / "flags").string() + "\n");
    // Names itself, so following it without a limit would never end. The branch is set before the
    // recursion and must be kept when it is stopped.
    write(dir / "self", "--branch=loop\n--flagfile=" + (dir / "self").string() + "\n");
    write(dir / "huge", "--branch=huge\n");
    // The first line remains a valid option, so the empty branch expected below shows that an
    // oversized file is refused whole and not read up to the limit.
    fs::resize_file(dir / "huge", 200u << 20);
    // Nothing ever writes to this FIFO, so an ordinary blocking open for reading would hang the
    // test.
    ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
    // Options apply in order: "--branch=after" replaces the beta read from the file before it, and
    // a refused flag file does not stop the "--branch=beta" that follows.
    const struct {
        std::vector<std::string> arguments;
        std::string branch;
        bool firewall;
        std::string error;  // a part of the report on standard error; empty: none
    } cases[] = {
        {{"--flagfile=" + (dir / "flags").string()},
         "beta",
         true,
         "unknown command line flag 'bogus'"},
        {{"--flagfile", (dir / "flags").string(), "--branch=after"}, "after", true, "'bogus'"},
        {{"--flagfile=" + (dir / "sections").string()}, "ours", false, ""},
        {{"--flagfile=" + (dir / "nested").string()}, "beta", true, "'bogus'"},
        {{"--flagfile=" + (dir / "self").string()}, "loop", false, "flag files"},
        {{"--flagfile=/nonexistent", "--branch=beta"},
         "beta",
         false,
         "flag file not found: /nonexistent"},
        {{"--flagfile=/dev/zero", "--branch=beta"},
         "beta",
         false,
         "flag file is no regular file: /dev/zero"},
        {{"--flagfile=" + (dir / "fifo").string()}, "", false, "no regular file"},
        {{"--flagfile=" + dir.string()}, "", false, "no regular file"},
        {{"--flagfile=" + (dir / "huge").string()}, "", false, "larger than 65536 bytes"},
        {{"--flagfile"}, "", false, "'flagfile' is missing its argument"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments.front());
        // Must come before parse so that it saves the untouched values; it restores them at the
        // end of each round, and no case sees flags from the one before.
        gflags::FlagSaver restoreAfterwards;
        const Parsed parsed = parse(c.arguments);
        EXPECT_EQ(parsed.branch, c.branch);
        EXPECT_EQ(parsed.firewall, c.firewall);
        if (c.error.empty()) {
            // Looks only for the word ERROR, so other output on standard error does not fail the
            // case.
            EXPECT_EQ(parsed.errors.find("ERROR"), std::string::npos) << parsed.errors;
        } else {
            EXPECT_NE(parsed.errors.find(c.error), std::string::npos) << parsed.errors;
        }
    }
}

// --fromenv could name flagfile and so reach the same unbounded read.
TEST(FlagFile, OptionsFromTheEnvironmentKeepTheBound) {
    // gflags reads option X from the variable FLAGS_X. Both variables stay set for all the cases
    // below, and each case chooses which one is used.
    const ScopedEnvironment branch("FLAGS_branch", "gamma");
    const ScopedEnvironment flagfile("FLAGS_flagfile", "/dev/zero");
    // FLAGS_firewall is not set here: --fromenv reports that as an error, while --tryfromenv
    // passes over it and still takes the branch. An option that reads the environment may not be
    // named through the environment itself.
    const struct {
        std::string argument;
        std::string branch;
        std::string error;
    } cases[] = {
        {"--fromenv=branch", "gamma", ""},
        {"--tryfromenv=branch,firewall", "gamma", ""},
        {"--fromenv=firewall", "", "FLAGS_firewall not found in environment"},
        {"--fromenv=flagfile", "", "flag file is no regular file: /dev/zero"},
        {"--tryfromenv=fromenv", "", "cannot set itself"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.argument);
        gflags::FlagSaver restoreAfterwards;
        const Parsed parsed = parse({c.argument});
        EXPECT_EQ(parsed.branch, c.branch);
        if (c.error.empty()) {
            EXPECT_EQ(parsed.errors.find("ERROR"), std::string::npos) << parsed.errors;
        } else {
            EXPECT_NE(parsed.errors.find(c.error), std::string::npos) << parsed.errors;
        }
    }
}

}  // namespace
