#include "platform/process_start.h"

// clang-format off
#include <windows.h>
#include <shellapi.h>
// clang-format on

#include "platform/windows/text_conversion.h"

namespace platform {
StartResult startProcess(const std::filesystem::path& path, const std::string& commandLine,
                         ProcessInfo& info) {
    std::wstring writableCommandLine = wideFromUtf8(commandLine);
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process = {};
    if (!CreateProcessW(path.c_str(), writableCommandLine.data(), nullptr, nullptr, FALSE, 0,
                        nullptr, nullptr, &startup, &process))
        return {false, static_cast<std::uint32_t>(GetLastError())};
    info = {process.dwProcessId, process.dwThreadId};
    // Nobody waits for the program: its handles are not kept.
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return {true, 0};
}

StartResult startElevated(const std::filesystem::path& path, const std::string& parameters) {
    const std::wstring wideParameters = wideFromUtf8(parameters);
    SHELLEXECUTEINFOW execute = {};
    execute.cbSize = sizeof execute;
    execute.fMask = 0;
    execute.hwnd = nullptr;
    execute.lpVerb = L"runas";
    execute.lpFile = path.c_str();
    execute.lpParameters = wideParameters.c_str();
    execute.lpDirectory = nullptr;
    execute.nShow = SW_SHOWNORMAL;
    if (!ShellExecuteExW(&execute))
        return {false, static_cast<std::uint32_t>(GetLastError())};
    return {true, 0};
}

StartFailure classifyStartError(std::uint32_t error) {
    switch (error) {
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND:
            return StartFailure::kMissing;
        case ERROR_ACCESS_DENIED:
        case ERROR_BAD_EXE_FORMAT:
        case ERROR_EXE_MACHINE_TYPE_MISMATCH:
            return StartFailure::kNotExecutable;
        default:
            return StartFailure::kOther;
    }
}

}  // namespace platform
