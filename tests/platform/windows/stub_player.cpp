// The Windows stand-in player: records what it was started with in the file named by
// BRUMEWELL_STUB_ARGV_FILE, as NUL-terminated UTF-8 records: its current folder, the raw
// command line, then argv[0], argv[1], ... as the system splits the command line. The file
// appears at once (written beside and renamed), so a reader never sees half of it.

// clang-format off
#include <windows.h>
#include <shellapi.h>
// clang-format on

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

std::string utf8(const wchar_t* text) {
    const int size = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    std::string result(static_cast<std::size_t>(size > 0 ? size : 1), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text, -1, result.data(), size, nullptr, nullptr);
    result.resize(result.size() - 1);  // the terminator
    return result;
}

}  // namespace

int main() {
    const wchar_t* target = _wgetenv(L"BRUMEWELL_STUB_ARGV_FILE");
    if (!target)
        return 1;
    std::vector<std::string> records;
    wchar_t folder[MAX_PATH * 4];
    GetCurrentDirectoryW(MAX_PATH * 4, folder);
    records.push_back(utf8(folder));
    records.push_back(utf8(GetCommandLineW()));
    int argc = 0;
    LPWSTR* argv = CommandLineToArgvW(GetCommandLineW(), &argc);
    for (int i = 0; argv && i < argc; ++i)
        records.push_back(utf8(argv[i]));
    LocalFree(argv);

    const std::wstring partial = std::wstring(target) + L".part";
    std::FILE* out = _wfopen(partial.c_str(), L"wb");
    if (!out)
        return 1;
    for (const auto& record : records)
        std::fwrite(record.c_str(), 1, record.size() + 1, out);
    if (std::fclose(out) != 0)
        return 1;
    return MoveFileExW(partial.c_str(), target, MOVEFILE_REPLACE_EXISTING) ? 0 : 1;
}
