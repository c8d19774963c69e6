#include "platform/executable_path.h"

#include <windows.h>

#include <vector>

namespace platform {

std::filesystem::path executablePath() {
    std::vector<wchar_t> buffer(520);
    for (;;) {
        const DWORD length =
            GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
        if (length == 0)
            return {};
        if (length < buffer.size())
            return std::filesystem::path(buffer.data(), buffer.data() + length);
        buffer.resize(buffer.size() * 2);  // the name was cut: ask again with more room
    }
}

}  // namespace platform
