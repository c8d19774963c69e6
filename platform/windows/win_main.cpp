// The Windows entry point: a GUI-subsystem process gets wide arguments; the start-up code
// takes narrow ones, in UTF-8 like every narrow text of the program, so that an argument
// reaches the player exactly as typed whatever the system's ANSI code page.

#include <windows.h>

#include <string>
#include <vector>

#include "platform/entry_point.h"
#include "platform/windows/text_conversion.h"

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
    // First of all: libraries by name come from System32 only, never from beside the
    // executable, where a downloads folder holds whatever a web page left there (and the
    // elevated --firewall copy starts from the same folder). The libraries outside the system's
    // known ones are imported delayed (cmake/BrumewellWindows.cmake), so none of them is
    // loaded before this line.
    SetDefaultDllDirectories(LOAD_LIBRARY_SEARCH_SYSTEM32);
    int argc = 0;
    LPWSTR* wideArgv = CommandLineToArgvW(GetCommandLineW(), &argc);
    if (!wideArgv)
        argc = 0;
    // The narrow copies live until the process ends: the start-up code keeps pointers.
    static std::vector<std::string> storage;
    static std::vector<char*> argv;
    storage.reserve(static_cast<std::size_t>(argc));
    for (int i = 0; i < argc; ++i)
        storage.push_back(platform::utf8FromWide(wideArgv[i]));
    for (auto& text : storage)
        argv.push_back(text.data());
    argv.push_back(nullptr);
    if (wideArgv)
        LocalFree(wideArgv);
    return platform::applicationMain(argc, argv.data());
}
