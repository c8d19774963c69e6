#include "platform/proxy.h"

#include <windows.h>
#include <winhttp.h>

#include "app/log.h"
#include "platform/windows/text_conversion.h"

namespace platform {
namespace {

// Takes over a string that WinHTTP allocated: copies it and releases the system's copy.
std::wstring takeGlobalString(LPWSTR text) {
    if (!text)
        return {};
    std::wstring copy(text);
    GlobalFree(text);
    return copy;
}

// The user may have typed a lone separator into the settings dialog; that means "no proxy".
bool isPlaceholder(const std::wstring& text) {
    return text == L":" || text == L"::";
}

}  // namespace

std::string userProxyServer() {
    WINHTTP_CURRENT_USER_IE_PROXY_CONFIG config = {};
    if (!WinHttpGetIEProxyConfigForCurrentUser(&config)) {
        if (GetLastError() != ERROR_FILE_NOT_FOUND) {
            BRUMEWELL_LOG_AS(app::LogLevel::Error, "ConfigureProxyServer")
                << "failed to get IE configuration";
        }
        return {};
    }
    const bool hasProxy = config.lpszProxy != nullptr;
    const std::wstring proxy = takeGlobalString(config.lpszProxy);
    const std::wstring bypass = takeGlobalString(config.lpszProxyBypass);
    // Automatic configuration is not supported; the URL is only released.
    takeGlobalString(config.lpszAutoConfigUrl);

    // The bypass list is not handed on: the HTTP library has no use for the IE syntax.
    if (!hasProxy || isPlaceholder(proxy) || isPlaceholder(bypass))
        return {};
    return utf8FromWide(proxy);
}

}  // namespace platform
