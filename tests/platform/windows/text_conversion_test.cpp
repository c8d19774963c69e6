// The program's narrow text is UTF-8 on Windows too, whatever the ANSI code page.

#include "platform/windows/text_conversion.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(TextConversion, RoundTripsWhatTheAnsiCodePageCannotHold) {
    const std::wstring samples[] = {L"", L"--branch=b\u00eata", L"\u65e5\u672c\u8a9e",
                                    L"\U0001F600 emoji", L"C:\\Users\\J\u00f6rg\\AppData"};
    for (const auto& wide : samples) {
        const std::string narrow = platform::utf8FromWide(wide);
        EXPECT_EQ(platform::wideFromUtf8(narrow), wide);
    }
    EXPECT_EQ(platform::utf8FromWide(L"b\u00eata"), "b\xc3\xaata");
}

}  // namespace
