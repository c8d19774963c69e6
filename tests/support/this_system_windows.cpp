/*
 * Starts programs through CreateProcessW, which takes one command line instead of an argument
 * array, so each argument is widened from UTF-8 and quoted for the child's C runtime to split it
 * out again.
 */
#include <windows.h>

#include "tests/support/this_system.h"

namespace {

std::wstring wide(const std::string& utf8) {
    const int length =
        MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    std::wstring text(static_cast<std::size_t>(length > 0 ? length : 0), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), text.data(),
                        length);
    return text;
}

// One argument as the C runtime splits command lines: quoted, backslashes doubled before a
// quote and at the end.
std::wstring quoted(const std::wstring& argument) {
    std::wstring text = L"\"";
    std::size_t backslashes = 0;
    for (const wchar_t c : argument) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        // Backslashes are held back until the next character shows what they mean: before a quote,
        // one becomes 2 * 1 + 1 = 3, the last escaping the quote; before another character they
        // stay as they are.
        text.append(c == L'"' ? 2 * backslashes + 1 : backslashes, L'\\');
        backslashes = 0;
        text += c;
    }
    // A trailing backslash is doubled, or it would escape the closing quote.
    text.append(2 * backslashes, L'\\');
    return text + L"\"";
}

}  // namespace

namespace testing_support {

bool runsOnPosix() {
    return false;
}

std::vector<std::string> threadNames() {
    return {};
}

int runProgram(const std::filesystem::path& program, const std::vector<std::string>& arguments) {
    std::wstring commandLine = L"\"" + program.wstring() + L"\"";
    for (const std::string& argument : arguments)
        commandLine += L" " + quoted(wide(argument));
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process = {};
    // CreateProcessW may write into the command line, hence the mutable buffer.
    if (!CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr,
                        nullptr, &startup, &process))
        return -1;
    CloseHandle(process.hThread);
    DWORD code = 0;
    // A child still running after 60 seconds counts as not ended and gives -1.
    const bool ended = WaitForSingleObject(process.hProcess, 60000) == WAIT_OBJECT_0 &&
                       GetExitCodeProcess(process.hProcess, &code);
    CloseHandle(process.hProcess);
    return ended ? static_cast<int>(code) : -1;
}

std::filesystem::path unconvertibleName() {
    return std::filesystem::path(L"\u6570\u636e-\u0434\u0430\u043d\u043d\u044b\u0435");
}

}  // namespace testing_support
