#pragma once
// UTF-8 to code points for the widgets' texts.

#include <string>

// Decodes UTF-8; bytes that cannot start a sequence, and sequences cut short, are skipped.
std::u32string decodeUtf8(const std::string& text);
