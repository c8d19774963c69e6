#include "platform/process_start.h"

// clang-format off
#include <windows.h>
#include <shellapi.h>
// clang-format on

#include "platform/windows/text_conversion.h"

namespace platform {

StartResult startElevated(const std::filesystem::path& path, const std::string& parameters) {
    const std::wstring wideParameters = wideFromUtf8(parameters);
    SHELLEXECUTEINFOW execute = {};
    execute.cbSize = sizeof execute;
    // Failures come back as results: the shell shows no message box that would wait for a user.
    execute.fMask = SEE_MASK_FLAG_NO_UI;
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

}  // namespace platform
