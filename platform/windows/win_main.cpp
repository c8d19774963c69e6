// The Windows entry point: a GUI-subsystem process gets wide arguments, the start-up code
// takes narrow ones in the system ANSI code page.

#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "platform/entry_point.h"

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
    int argc = 0;
    LPWSTR* wideArgv = CommandLineToArgvW(GetCommandLineW(), &argc);
    // The narrow copies live until the process ends: the start-up code keeps pointers.
    static std::vector<std::vector<char>> storage;
    static std::vector<char*> argv;
    for (int i = 0; i < argc; ++i) {
        const int size =
            WideCharToMultiByte(CP_ACP, 0, wideArgv[i], -1, nullptr, 0, nullptr, nullptr);
        std::vector<char> text(size > 0 ? size : 1, '\0');
        if (size > 0)
            WideCharToMultiByte(CP_ACP, 0, wideArgv[i], -1, text.data(), size, nullptr, nullptr);
        std::printf("%s", text.data());
        storage.push_back(std::move(text));
    }
    for (auto& text : storage) argv.push_back(text.data());
    argv.push_back(nullptr);
    LocalFree(wideArgv);
    return applicationMain(argc, argv.data());
}
