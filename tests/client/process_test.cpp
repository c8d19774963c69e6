// The real executable, started as a child process with its log in a temporary folder.

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <fstream>
#include <sstream>
#include <string>

#include "tests/support/temp_folder.h"

namespace {

struct ClientRun {
    int exitCode = -1;
    std::string out, err, log;
};

std::string readFile(const std::filesystem::path& path) {
    std::ifstream file(path);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

// Without a display, as on a server or in CI.
ClientRun runClient(const std::string& arguments) {
    testing_support::TempFolder folder;
    const auto out = folder.path() / "out", err = folder.path() / "err";
    const std::string command = "env -u DISPLAY -u WAYLAND_DISPLAY BRUMEWELL_LOG_DIR='" +
                                (folder.path() / "logs").string() +
                                "' '" BRUMEWELL_CLIENT_PATH "' " + arguments + " >'" +
                                out.string() + "' 2>'" + err.string() + "' </dev/null";
    const int status = std::system(command.c_str());
    ClientRun run;
    if (WIFEXITED(status))
        run.exitCode = WEXITSTATUS(status);
    run.out = readFile(out);
    run.err = readFile(err);
    run.log = readFile(folder.path() / "logs" / "updater.log");
    return run;
}

int countLines(const std::string& text) {
    return static_cast<int>(std::count(text.begin(), text.end(), '\n'));
}

TEST(ClientProcess, VersionPrintsAndExits) {
    const ClientRun run = runClient("--version");
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_NE(run.out.find("0.2.8-250-gba1019320"), std::string::npos) << run.out;
    EXPECT_TRUE(run.log.empty());
}

// Every help request of the option library gets the program's own help: the usage message
// and its two options, none of the library's internal ones or the paths it was built from.
TEST(ClientProcess, HelpShowsTheUsageAndOwnOptionsOnly) {
    for (const char* request : {"--help", "-help", "--helpfull", "--helpshort", "--helpxml",
                                "--helpon=gflags", "--helpmatch=gflags"}) {
        SCOPED_TRACE(request);
        const ClientRun run = runClient(request);
        EXPECT_EQ(run.exitCode, 0);
        EXPECT_TRUE(run.log.empty());
        EXPECT_EQ(run.out,
                  "BrumewellClient: Brumewell player\n\n"
                  "  --branch (branch for updating) type: string default: \"\"\n"
                  "  --firewall (setup execution for firewall) type: bool default: false\n");
        EXPECT_EQ(run.err, "");
    }
}

// An unknown option is reported and the run goes on, up to the windowing library, which
// cannot start without a display: exit code 1 and nothing logged after the title.
// The title, then why the start failed: GLFW's own reason and the failed initialisation.
TEST(ClientProcess, WithoutDisplayEndsWithOneAfterTheTitleAndTheReason) {
    const ClientRun run = runClient("--foo --branch=beta");
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.err.find("unknown command line flag 'foo'"), std::string::npos) << run.err;
    EXPECT_NE(run.log.find("Brumewell Player"), std::string::npos) << run.log;
    EXPECT_NE(run.log.find("LogFancyHeader,  "), std::string::npos) << run.log;
    EXPECT_NE(run.log.find("]: app version is: 0.2.8-250-gba1019320 Release\n"), std::string::npos)
        << run.log;
    EXPECT_NE(run.log.find("E GLFW[65544] : X11: The DISPLAY environment variable is missing\n"),
              std::string::npos)
        << run.log;
    EXPECT_NE(run.log.find("]: glfwInit failed\n"), std::string::npos) << run.log;
    EXPECT_EQ(countLines(run.log), 4) << run.log;
}

TEST(ClientProcess, FirewallModeExitsZeroWithoutTitle) {
    const ClientRun run = runClient("--firewall");
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.log.find("Brumewell Player"), std::string::npos) << run.log;
    EXPECT_EQ(countLines(run.log), 1) << run.log;
}

}  // namespace
