#include "platform/free_space.h"

#include <windows.h>

#include <string>

#include "app/log.h"

namespace platform {

bool freeSpace(const std::filesystem::path& folder, std::uint64_t& bytes) {
    // A share's root must end in a separator; a trailing one is harmless everywhere else.
    std::wstring name = folder.wstring();
    if (!name.empty() && name.back() != L'\\' && name.back() != L'/')
        name += L'\\';
    // The first value, not the total free: disk quotas apply to the caller.
    ULARGE_INTEGER available = {};
    if (!GetDiskFreeSpaceExW(name.c_str(), &available, nullptr, nullptr)) {
        LOG_WARNING << "GetDiskFreeSpaceExW failed: " << GetLastError();
        return false;
    }
    bytes = available.QuadPart;
    return true;
}

}  // namespace platform
