#pragma once
// Text between the program's narrow strings and the wide strings of the Win32 API.

#include <string>

namespace platform {

// UTF-8 to UTF-16.
std::wstring wideFromUtf8(const std::string& text);

// UTF-16 to the system ANSI code page.
std::string ansiFromWide(const std::wstring& text);

}  // namespace platform
