#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/command_line_split.h"
#include "platform/process_launch.h"

namespace {

using Arguments = std::vector<std::string>;

const std::string kForcePlayer = "\"--force-player \"";

struct TextCase {
    const char* name;
    platform::LaunchRequest request;
    std::string commandLine;
    std::string elevatedParameters;
};

void PrintTo(const TextCase& c, std::ostream* os) {
    *os << c.name;
}

class CommandLineTextTest : public testing::TestWithParam<TextCase> {};

TEST_P(CommandLineTextTest, IsExact) {
    EXPECT_EQ(platform::commandLineText(GetParam().request), GetParam().commandLine);
    EXPECT_EQ(platform::elevatedParameters(GetParam().request), GetParam().elevatedParameters);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CommandLineTextTest,
    testing::Values(
        // The player after an updater started without arguments: no blank between the parts.
        TextCase{"PlayerNoArguments",
                 {"/home/u/.local/share/Brumewell/lib/Brumewell", {}, true, kForcePlayer},
                 R"("Brumewell""--force-player ")",
                 ""},
        TextCase{"PlayerBranch",
                 {"/opt/bw/Brumewell", {}, true, "\"--branch=beta\" " + kForcePlayer},
                 R"("Brumewell""--branch=beta" "--force-player ")",
                 ""},
        // The elevated start ignores raw text and quotes each argument after a blank.
        TextCase{"Firewall",
                 {"/opt/bw/BrumewellClient", {"--firewall"}, false, "ignored"},
                 R"("BrumewellClient" "--firewall")",
                 R"( "--firewall")"},
        TextCase{"ArgumentsQuotedByTheCRuntimeRules",
                 {"/opt/bw/x", {"a b", "say \"hi\"", "", "d:\\x\\"}, false, ""},
                 R"("x" "a b" "say \"hi\"" "" "d:\x\\")",
                 R"( "a b" "say \"hi\"" "" "d:\x\\")"},
        TextCase{"PathEndingInSeparator", {"/opt/bw/", {}, false, ""}, R"(".")", ""}),
    [](const testing::TestParamInfo<TextCase>& info) { return info.param.name; });

struct SplitCase {
    const char* text;
    Arguments argv;
};

void PrintTo(const SplitCase& c, std::ostream* os) {
    *os << c.text;
}

class SplitCommandLineTest : public testing::TestWithParam<SplitCase> {};

TEST_P(SplitCommandLineTest, FollowsTheCRuntime) {
    EXPECT_EQ(platform::splitCommandLine(GetParam().text), GetParam().argv);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SplitCommandLineTest,
    testing::Values(
        // A quoted program name ends at its closing quote; the next argument may follow.
        SplitCase{R"("Brumewell""--force-player ")", {"Brumewell", "--force-player "}},
        SplitCase{R"("Brumewell""--branch=beta" "--force-player ")",
                  {"Brumewell", "--branch=beta", "--force-player "}},
        SplitCase{R"("Brumewell""say "hi"" "--force-player ")",
                  {"Brumewell", "say hi", "--force-player "}},
        SplitCase{R"("C:\Program Files\a.exe" x)", {R"(C:\Program Files\a.exe)", "x"}},
        SplitCase{R"("unterminated)", {"unterminated"}},
        // Unquoted, it ends at the first blank or tab, backslashes and quotes as they are.
        SplitCase{"prog\targ", {"prog", "arg"}}, SplitCase{R"(pr"og a)", {R"(pr"og)", "a"}},
        SplitCase{"", {""}}, SplitCase{"p   ", {"p"}},
        // Blanks and tabs separate; quotes group; empty quotes give an empty argument.
        SplitCase{"p a  \t b", {"p", "a", "b"}},
        SplitCase{R"(p "a b" c"d e"f "")", {"p", "a b", "cd ef", ""}},
        // Backslashes count only before a quote: 2N -> N and a quote; 2N+1 -> N and a ".
        SplitCase{R"(p a\b a\\b)", {"p", R"(a\b)", R"(a\\b)"}},
        SplitCase{R"(p a\"b)", {"p", R"(a"b)"}}, SplitCase{R"(p a\\"b c")", {"p", R"(a\b c)"}},
        SplitCase{R"(p a\\\"b)", {"p", R"(a\"b)"}}, SplitCase{R"(p "a\\" b)", {"p", R"(a\)", "b"}},
        SplitCase{R"(p a\)", {"p", R"(a\)"}},
        // Inside quotes a doubled quote is one literal quote and quoting goes on.
        SplitCase{R"(p "a""b c" d)", {"p", R"(a"b c)", "d"}}, SplitCase{R"(p a""b)", {"p", "ab"}},
        SplitCase{R"(p "unterminated arg)", {"p", "unterminated arg"}}));

TEST(SplitArgumentsTest, HasNoProgramName) {
    EXPECT_EQ(platform::splitArguments(R"( "--firewall")"), Arguments{"--firewall"});
    EXPECT_EQ(platform::splitArguments(""), Arguments{});
    EXPECT_EQ(platform::splitArguments(R"("a b" c)"), (Arguments{"a b", "c"}));
}

}  // namespace
