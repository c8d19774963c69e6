// The command line: the updater's own arguments joined for the player, the player's and the
// elevated copy's command lines, and the Windows rules that split them. Joining then
// splitting gives the arguments back. The input is the arguments, separated by NUL bytes
// (an argument never holds one); it is also split as a command line of its own.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "client/player-glfw/startup.h"
#include "platform/command_line_split.h"
#include "platform/process_launch.h"
#include "tests/fuzz/fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    FUZZ_CHECK(!platform::splitCommandLine(text).empty());
    platform::splitArguments(text);

    std::vector<std::string> arguments(1);
    for (char c : text) {
        if (c == '\0') {
            arguments.emplace_back();
        } else {
            arguments.back() += c;
        }
    }
    std::string program = "BrumewellClient";
    std::vector<char*> argv{program.data()};
    for (std::string& argument : arguments)
        argv.push_back(argument.data());

    // What the player receives: the joined arguments and the flag the exit task appends.
    const std::string joined = client::joinCommandLine(static_cast<int>(argv.size()), argv.data());
    FUZZ_CHECK(platform::splitArguments(joined) == arguments);
    platform::LaunchRequest player{
        "/opt/brumewell/Brumewell.exe", {}, true, joined + "--force-player "};
    std::vector<std::string> expected{"Brumewell.exe"};
    expected.insert(expected.end(), arguments.begin(), arguments.end());
    expected.push_back("--force-player");
    FUZZ_CHECK(platform::splitCommandLine(platform::commandLineText(player)) == expected);

    // The elevated copy and a start with an argument list.
    platform::LaunchRequest listed{"/opt/brumewell/BrumewellClient.exe", arguments, false, {}};
    FUZZ_CHECK(platform::splitArguments(platform::elevatedParameters(listed)) == arguments);
    expected = {"BrumewellClient.exe"};
    expected.insert(expected.end(), arguments.begin(), arguments.end());
    FUZZ_CHECK(platform::splitCommandLine(platform::commandLineText(listed)) == expected);
    return 0;
}
