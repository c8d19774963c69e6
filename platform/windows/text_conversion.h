#pragma once
// Text between the program's narrow strings (UTF-8) and the wide strings of the Win32 API.

#include <string>

namespace platform {

// UTF-8 to UTF-16.
std::wstring wideFromUtf8(const std::string& text);

// UTF-16 to UTF-8. The program keeps all its narrow text in UTF-8, whatever the system's ANSI
// code page: wideFromUtf8(utf8FromWide(x)) == x for every well-formed x.
std::string utf8FromWide(const std::wstring& text);

}  // namespace platform
