/*
 * Reads the current user's AppliedDPI value from the registry, answering nothing when the key or
 * value cannot be read or has another type.
 */
#include "platform/applied_dpi.h"

#include <windows.h>

namespace platform {

std::optional<std::uint32_t> appliedDpiSetting() {
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, L"Control Panel\\Desktop\\WindowMetrics", 0,
                      KEY_QUERY_VALUE, &key) != ERROR_SUCCESS)
        return std::nullopt;
    DWORD value = 96;
    DWORD size = sizeof(value);
    DWORD type = 0;
    const LONG status = RegQueryValueExW(key, L"AppliedDPI", nullptr, &type,
                                         reinterpret_cast<BYTE*>(&value), &size);
    RegCloseKey(key);
    // The type is checked too, because a four-byte value of another type would also fit the
    // buffer.
    if (status != ERROR_SUCCESS || type != REG_DWORD)
        return std::nullopt;
    return value;
}

}  // namespace platform
