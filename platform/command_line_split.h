#pragma once
// Splitting a Windows command line into arguments as the Microsoft C runtime does for
// main(): blanks and tabs separate arguments outside quotes; 2N backslashes before a quote
// give N backslashes and the quote opens or closes quoting; 2N+1 give N backslashes and a
// literal quote; other backslashes are literal; "" inside quotes is a literal quote.

#include <string>
#include <string_view>
#include <vector>

namespace platform {

// A full command line: the program name comes first and follows its own rule (it ends at
// its closing quote or, unquoted, at the first blank; backslashes are literal). Always at
// least one element.
std::vector<std::string> splitCommandLine(std::string_view commandLine);

// An argument text without a program name.
std::vector<std::string> splitArguments(std::string_view text);

// The argument in double quotes, written so that splitting gives it back unchanged: a quote
// inside becomes \", and backslashes before a quote (or before the closing quote) are doubled.
std::string quoteArgument(std::string_view argument);

}  // namespace platform
