// Listed names become paths through the ANSI code page (Wine's is 1252), and paths become
// narrow text the same way, never through a look-alike character.

#include "platform/narrow_names.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>
#include <string>

namespace {

namespace fs = std::filesystem;

TEST(NarrowNames, ListedBytesTakeTheirCodePageCharacters) {
    if (GetACP() != 1252)
        GTEST_SKIP() << "the cases are written for code page 1252";
    // "атлас.bin" as the list's UTF-8 bytes: each byte its code-page character (0x82 is a
    // low quotation mark there, not U+0082), as the system itself converts.
    const std::string listed = "\xd0\xb0\xd1\x82\xd0\xbb\xd0\xb0\xd1\x81.bin";
    fs::path path;
    ASSERT_TRUE(platform::pathFromNarrow(listed, path));
    EXPECT_EQ(path.native(), L"\u00d0\u00b0\u00d1\u201a\u00d0\u00bb\u00d0\u00b0\u00d1\u0081.bin");
    std::string back;
    ASSERT_TRUE(platform::narrowFromPath(path, back));
    EXPECT_EQ(back, listed);
}

TEST(NarrowNames, CharactersOutsideTheCodePageHaveNoNarrowForm) {
    if (GetACP() != 1252)
        GTEST_SKIP() << "the cases are written for code page 1252";
    const struct {
        const wchar_t* name;
        const char* why;
    } cases[] = {
        {L"\u6570\u636e.bin", "outside the code page"},
        {L"\u0100.bin", "would best-fit to a plain A"},
        {L"a\xd800.bin", "half of a surrogate pair"},
    };
    for (const auto& c : cases) {
        std::string narrow = "unchanged";
        EXPECT_FALSE(platform::narrowFromPath(fs::path(c.name), narrow)) << c.why;
        EXPECT_EQ(narrow, "unchanged") << c.why;
    }
    std::string empty = "x";
    EXPECT_TRUE(platform::narrowFromPath(fs::path(), empty));
    EXPECT_EQ(empty, "");
}

}  // namespace
