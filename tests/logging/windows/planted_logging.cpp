// A stand-in for a logging.dll that someone left beside a downloaded updater: loaded, it
// writes the file named by BRUMEWELL_PLANTED_MARKER, so a test sees that it was.

#include <windows.h>

BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID) {
    if (reason != DLL_PROCESS_ATTACH)
        return TRUE;
    wchar_t marker[MAX_PATH];
    const DWORD length = GetEnvironmentVariableW(L"BRUMEWELL_PLANTED_MARKER", marker, MAX_PATH);
    if (length == 0 || length >= MAX_PATH)
        return TRUE;
    HANDLE file = CreateFileW(marker, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file != INVALID_HANDLE_VALUE)
        CloseHandle(file);
    return TRUE;
}
