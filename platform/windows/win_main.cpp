// The Windows entry point: a GUI-subsystem process gets wide arguments, the start-up code
// takes narrow ones in the system ANSI code page.

#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

#include "platform/entry_point.h"
#include "platform/windows/text_conversion.h"

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
    int argc = 0;
    LPWSTR* wideArgv = CommandLineToArgvW(GetCommandLineW(), &argc);
    // The narrow copies live until the process ends: the start-up code keeps pointers.
    static std::vector<std::string> storage;
    static std::vector<char*> argv;
    for (int i = 0; i < argc; ++i) {
        storage.push_back(platform::ansiFromWide(wideArgv[i]));
        std::printf("%s", storage.back().c_str());
    }
    for (auto& text : storage)
        argv.push_back(text.data());
    argv.push_back(nullptr);
    LocalFree(wideArgv);
    return applicationMain(argc, argv.data());
}
