/*
 * Follows command line arguments in two directions: joined into one quoted text for the player,
 * and parsed into the updater's own gflags options. The join is checked against literal text and
 * by splitting it again with the platform's splitter. The parsing tests read the global FLAGS_
 * variables, so each run needs a FlagSaver to put them back.
 */
#include <gflags/gflags.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "client/player-glfw/options.h"
#include "client/player-glfw/startup.h"
#include "platform/command_line_split.h"
#include "tests/client/arguments.h"

namespace {

using testing_support::Arguments;

TEST(JoinCommandLine, QuotesEachArgumentByTheCRuntimeRules) {
    const struct {
        std::initializer_list<std::string> arguments;
        std::string joined;
    } cases[] = {
        {{}, ""},
        {{"--branch=beta"}, "\"--branch=beta\" "},
        {{"--branch=beta", "x y"}, "\"--branch=beta\" \"x y\" "},
        {{"say \"hi\""}, R"("say \"hi\"" )"},
        {{"C:\\dir\\"}, R"("C:\dir\\" )"},
        {{""}, "\"\" "},
    };
    for (const auto& c : cases) {
        Arguments arguments(c.arguments);
        EXPECT_EQ(client::joinCommandLine(arguments.argc(), arguments.argv()), c.joined);
    }
}

// Whatever the user typed, the player's argv is the updater's arguments and then the flag.
TEST(JoinCommandLine, EveryArgumentReachesThePlayerAsGiven) {
    const std::initializer_list<std::string> hostile = {
        "a\"", "\"", "\\", "x\\", "x\\\"y", "\\\\\"\"", "\" --force-player \"", "tab\there", "",
    };
    Arguments arguments(hostile);
    // No space separates the program name from the first argument; the splitter must end the name
    // at its closing quote. The blank inside the last pair of quotes stays part of that argument.
    const std::string text = "\"Brumewell\"" +
                             client::joinCommandLine(arguments.argc(), arguments.argv()) +
                             "\"--force-player \"";
    std::vector<std::string> expected = {"Brumewell"};
    expected.insert(expected.end(), hostile.begin(), hostile.end());
    expected.push_back("--force-player ");
    EXPECT_EQ(platform::splitCommandLine(text), expected) << text;
}

TEST(ParseOptions, AcceptsEveryFormAndIgnoresWhatItDoesNotKnow) {
    const struct {
        std::initializer_list<std::string> arguments;
        std::string branch;
        bool firewall;
    } cases[] = {
        {{}, "", false},
        {{"--branch=beta"}, "beta", false},
        {{"--branch", "beta", "--firewall"}, "beta", true},
        {{"-branch=beta", "--firewall=1"}, "beta", true},
        {{"--firewall", "--nofirewall"}, "", false},
        {{"--foo", "--branch=beta", "--firewall=maybe", "plain"}, "beta", false},
        {{"--", "--branch=beta"}, "", false},
    };
    for (const auto& c : cases) {
        gflags::FlagSaver restoreAfterwards;
        Arguments arguments(c.arguments);
        // Keeps the pointers themselves, because gflags can reorder argv while parsing. The
        // comparison below fails if even the order has changed.
        const std::vector<char*> before(arguments.argv(), arguments.argv() + arguments.argc());
        testing::internal::CaptureStderr();
        client::parseOptions(arguments.argc(), arguments.argv());
        testing::internal::GetCapturedStderr();
        EXPECT_EQ(FLAGS_branch, c.branch);
        EXPECT_EQ(FLAGS_firewall, c.firewall);
        EXPECT_EQ(std::vector<char*>(arguments.argv(), arguments.argv() + arguments.argc()),
                  before);
    }
}

TEST(ParseOptions, ReportsUnknownOptionsAndBadValues) {
    gflags::FlagSaver restoreAfterwards;
    // Three separate mistakes in one run, so all of them must be reported. The --branch comes last
    // because otherwise it would take the next argument as its value.
    Arguments arguments({"--foo", "--firewall=maybe", "--branch"});
    testing::internal::CaptureStderr();
    client::parseOptions(arguments.argc(), arguments.argv());
    const std::string errors = testing::internal::GetCapturedStderr();
    EXPECT_NE(errors.find("unknown command line flag 'foo'"), std::string::npos) << errors;
    EXPECT_NE(errors.find("'maybe'"), std::string::npos) << errors;
    EXPECT_NE(errors.find("'branch' is missing its argument"), std::string::npos) << errors;
}

}  // namespace
