/*
 * Starts a program without waiting for it, and sorts the error codes of failed starts into
 * missing, not executable and other.
 */
#include "platform/process_start.h"

#include <windows.h>

#include "platform/windows/text_conversion.h"

namespace platform {

StartResult startProcess(const std::filesystem::path& path, const std::string& commandLine,
                         ProcessInfo& info) {
    // CreateProcessW may write into the command line, so it gets a buffer of its own.
    std::wstring writableCommandLine = wideFromUtf8(commandLine);
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process = {};
    if (!CreateProcessW(path.c_str(), writableCommandLine.data(), nullptr, nullptr, FALSE, 0,
                        nullptr, nullptr, &startup, &process))
        return {false, static_cast<std::uint32_t>(GetLastError())};
    // Only the ids are handed out. They keep nothing alive, and Windows may reuse them once the
    // program has ended.
    info = {process.dwProcessId, process.dwThreadId};
    // Nobody waits for the program: its handles are not kept.
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return {true, 0};
}

// Takes a Windows error code such as startProcess returns; for example, ERROR_PATH_NOT_FOUND gives
// kMissing.
StartFailure classifyStartError(std::uint32_t error) {
    switch (error) {
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND:
            return StartFailure::kMissing;
        // A refused start counts as not executable, like a damaged file or one built for another
        // processor type.
        case ERROR_ACCESS_DENIED:
        case ERROR_BAD_EXE_FORMAT:
        case ERROR_EXE_MACHINE_TYPE_MISMATCH:
            return StartFailure::kNotExecutable;
        default:
            return StartFailure::kOther;
    }
}

}  // namespace platform
