/*
 * Launches a small stub program through platform::createHProcess and checks what reached it:
 * argument boundaries, current folder, descriptors, plus the log lines and pid left on the calling
 * side. The fixture puts the path of an output file into the environment, the started stub
 * inherits that variable and writes its records there, and waitForStub polls for the file and
 * splits it into strings. The variable therefore has to be set before the launch. The elevated
 * tests reach the same stub through a PATH lookup of pkexec instead of by its own path.
 */
#include "platform/process_launch.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "log_capture.h"
#include "scoped_environment.h"
#include "tests/support/temp_folder.h"

namespace {

namespace fs = std::filesystem;
using Records = std::vector<std::string>;

const fs::path kStubPlayer = STUB_PLAYER_PATH;  // named like the player: "Brumewell"
// Limit for the polling loops below, not a delay: a passing test goes on at the next 10 ms poll,
// while a failing one can use up the whole minute.
constexpr auto kPatience = std::chrono::seconds(60);

// What the stub wrote: current folder, inherited descriptors, argv. Started programs are
// never waited for, so the test polls for the file the stub renames into place.
std::optional<Records> waitForStub(const fs::path& file) {
    const auto deadline = std::chrono::steady_clock::now() + kPatience;
    while (!fs::exists(file)) {
        if (std::chrono::steady_clock::now() > deadline)
            return std::nullopt;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    std::ifstream in(file, std::ios::binary);
    Records records;
    // Splitting at NUL keeps blanks and line breaks inside an argument, and the NUL that ends the
    // last record does not produce an extra empty one.
    for (std::string record; std::getline(in, record, '\0');)
        records.push_back(record);
    return records;
}

// A finished child that nobody reaped would stay visible as a zombie.
bool goneWithin(std::uint64_t pid) {
    const auto deadline = std::chrono::steady_clock::now() + kPatience;
    // Signal 0 delivers nothing and only asks whether the pid exists. Failures other than ESRCH,
    // such as EPERM, count as still there. Pid 0 would address the test's own process group, so a
    // processId that was not filled in runs into the deadline and gives false.
    while (::kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

// The updater's own command line as its start-up joins it: each argument quoted, then a blank.
std::string joined(const std::vector<std::string>& arguments) {
    // Nothing inside an argument is escaped: {"--name=a b", "x"} becomes "--name=a b" "x" with a
    // blank after each, and an empty list gives an empty text.
    std::string text;
    for (const auto& argument : arguments)
        text += "\"" + argument + "\" ";
    return text;
}

class ProcessLaunchTest : public testing::Test {
protected:
    // The order of these three members matters, because they are initialised as declared: output
    // needs the folder's path and stubOutput needs output.
    testing_support::TempFolder temp;
    const fs::path output = temp.path() / "argv";
    const ScopedEnvironment stubOutput{"BRUMEWELL_STUB_ARGV_FILE", output.string()};
};

struct PlayerCase {
    const char* name;
    std::vector<std::string> updaterArguments;
    // Includes argv[0], which is expected to be the bare file name without its folder.
    Records playerArgv;
};

void PrintTo(const PlayerCase& c, std::ostream* os) {
    *os << c.name;
}

class PlayerStartTest : public ProcessLaunchTest, public testing::WithParamInterface<PlayerCase> {};

TEST_P(PlayerStartTest, PlayerReceivesTheUpdatersArguments) {
    LogCapture log;
    platform::LaunchRequest request;
    request.path = kStubPlayer;
    request.useRawArguments = true;
    // The blank before the closing quote belongs to the argument, so the player must receive it
    // too. With no updater arguments this quoted word is the whole raw text.
    request.rawArguments = joined(GetParam().updaterArguments) + "\"--force-player \"";
    platform::ProcessInfo info;

    platform::createHProcess(&info, request, false);

    EXPECT_EQ(log.lines(),
              std::vector<std::string>{"I platform::createHProcess: startup result 1"});
    const auto records = waitForStub(output);
    ASSERT_TRUE(records) << "the player did not start";
    // Has to end the test on failure, since the lines below index the first two records and build
    // a range from begin() + 2.
    ASSERT_GE(records->size(), 2u);
    EXPECT_EQ((*records)[0], fs::current_path().string());
    EXPECT_EQ((*records)[1], "0") << "descriptors were inherited";
    EXPECT_EQ(Records(records->begin() + 2, records->end()), GetParam().playerArgv);
    EXPECT_TRUE(goneWithin(info.processId)) << "the finished player was not reaped";
}

// In the Quote case the joined text starts with "say "hi"" and a blank. The inner quotes close and
// reopen the quoting, but no blank stands outside them, so the pieces stay one argument: say hi.
INSTANTIATE_TEST_SUITE_P(
    Cases, PlayerStartTest,
    testing::Values(
        PlayerCase{"NoArguments", {}, {"Brumewell", "--force-player "}},
        PlayerCase{"Branch", {"--branch=beta"}, {"Brumewell", "--branch=beta", "--force-player "}},
        PlayerCase{"Blank", {"--name=a b"}, {"Brumewell", "--name=a b", "--force-player "}},
        // Quotes are passed unescaped, so the player sees them as quoting.
        PlayerCase{"Quote", {"say \"hi\"", "x"}, {"Brumewell", "say hi", "x", "--force-player "}},
        PlayerCase{"NonAscii", {"--name=Zoë"}, {"Brumewell", "--name=Zoë", "--force-player "}}),
    [](const testing::TestParamInfo<PlayerCase>& info) { return info.param.name; });

TEST_F(ProcessLaunchTest, ArgumentListIsQuotedArgumentByArgument) {
    // The last field is filled although useRawArguments is false; if it were used, the stub's argv
    // would differ from the list.
    platform::LaunchRequest request{kStubPlayer, {"a b", "--branch=beta"}, false, "ignored"};
    platform::ProcessInfo info;
    platform::createHProcess(&info, request, false);

    const auto records = waitForStub(output);
    ASSERT_TRUE(records);
    EXPECT_EQ(Records(records->begin() + 2, records->end()),
              (Records{"Brumewell", "a b", "--branch=beta"}));
}

TEST_F(ProcessLaunchTest, MissingProgramIsLogged) {
    LogCapture log;
    // No file exists at this path, so the start is expected to fail with error 2, ENOENT.
    platform::LaunchRequest request{temp.path() / "Brumewell", {}, true, "\"--force-player \""};
    platform::ProcessInfo info;

    platform::createHProcess(&info, request, false);

    EXPECT_EQ(log.lines(),
              (std::vector<std::string>{"I platform::createHProcess: startup result 0",
                                        "E platform::createHProcess: startup error 2"}));
    EXPECT_EQ(info.processId, 0u);
}

TEST_F(ProcessLaunchTest, WithoutProcessInfoNothingStarts) {
    LogCapture log;
    platform::LaunchRequest request{temp.path() / "Brumewell", {}, true, ""};
    // An attempted plain start of this missing program would log two lines, as in the test above,
    // so an empty log shows that a null info ends the call earlier.
    platform::createHProcess(nullptr, request, false);
    platform::createHProcess(nullptr, request, true);
    EXPECT_EQ(log.lines(), std::vector<std::string>{});
}

// The elevated start goes through pkexec; a stand-in on PATH records how it was called.
TEST_F(ProcessLaunchTest, ElevatedStartGoesThroughPkexec) {
    const fs::path bin = temp.path() / "bin";
    fs::create_directories(bin);
    fs::create_symlink(kStubPlayer, bin / "pkexec");
    // PATH is narrowed to this one folder, so a pkexec installed on the machine is not picked up.
    const ScopedEnvironment path("PATH", bin.string());
    LogCapture log;
    platform::LaunchRequest request{"/opt/bw/BrumewellClient", {"--firewall"}, false, ""};
    platform::ProcessInfo info;

    platform::createHProcess(&info, request, true);

    const auto records = waitForStub(output);
    ASSERT_TRUE(records);
    // The stub reports the name it was called by, hence "pkexec" although the link leads to the
    // stub player.
    EXPECT_EQ(Records(records->begin() + 2, records->end()),
              (Records{"pkexec", "/opt/bw/BrumewellClient", "--firewall"}));
    EXPECT_EQ(log.lines(), std::vector<std::string>{});
    EXPECT_EQ(info.processId, 0u);  // the elevated path fills in nothing
}

TEST_F(ProcessLaunchTest, ElevatedStartWithoutPkexecIsLogged) {
    // This folder holds no pkexec. Unlike a failed plain start, only the error line is expected,
    // without a startup result.
    const ScopedEnvironment path("PATH", temp.path().string());
    LogCapture log;
    platform::LaunchRequest request{"/opt/bw/BrumewellClient", {"--firewall"}, false, ""};
    platform::ProcessInfo info;

    platform::createHProcess(&info, request, true);

    EXPECT_EQ(log.lines(), std::vector<std::string>{"E platform::createHProcess: startup error 2"});
}

}  // namespace
