#include "updater/tasks/file_functions.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <fstream>
#include <functional>
#include <iostream>
#include <optional>
#include <set>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "net/sha256.h"
#include "tests/support/file_text.h"
#include "tests/support/temp_folder.h"
#include "updater/tasks/install_path.h"

namespace {

namespace fs = std::filesystem;
using namespace updater::tasks;

constexpr const char* kEmptyMd5 = "d41d8cd98f00b204e9800998ecf8427e";
constexpr const char* kAbcMd5 = "900150983cd24fb0d6963f7d28e17f72";
// The Windows build's runtime makes no symbolic links (and Windows only with a privilege).
constexpr const char* kNoLinks = "this system makes no symbolic links here: ";

void write(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

TEST(Md5Check, FilesMatchExactLowerCaseDigitsAndMissingOnesNever) {
    testing_support::TempFolder folder;
    write(folder.path() / "abc", "abc");
    write(folder.path() / "empty", "");
    EXPECT_TRUE(checkFileMD5(folder.path() / "abc", kAbcMd5));
    EXPECT_FALSE(checkFileMD5(folder.path() / "abc", "900150983CD24FB0D6963F7D28E17F72"));
    EXPECT_FALSE(checkFileMD5(folder.path() / "abc", std::string(kAbcMd5) + " "));
    EXPECT_TRUE(checkFileMD5(folder.path() / "empty", kEmptyMd5));
    EXPECT_FALSE(checkFileMD5(folder.path() / "missing", kEmptyMd5));
}

// Only a regular file of its own name is read: anything else under an installed name is a
// file to replace, and none of them makes the check wait or read without end.
TEST(ContentCheck, WhatIsNotARegularFileNeverMatches) {
    testing_support::TempFolder folder;
    write(folder.path() / "abc", "abc");
    const struct {
        const char* name;
        std::function<bool(const fs::path&)> make;  // false: this system cannot make it
    } cases[] = {
        {"a folder", [](const fs::path& at) { return fs::create_directory(at); }},
        {"a link to a matching file",
         [&](const fs::path& at) {
             std::error_code error;
             fs::create_symlink(folder.path() / "abc", at, error);
             return !error;
         }},
        {"a link to /dev/zero",
         [](const fs::path& at) {
             std::error_code error;
             fs::create_symlink("/dev/zero", at, error);
             return !error && fs::exists("/dev/zero");
         }},
    };
    for (const auto& c : cases) {
        const fs::path at = folder.path() / "entry";
        fs::remove_all(at);
        if (!c.make(at)) {
            std::cout << c.name << ": cannot be made here, skipped\n";
            continue;
        }
        EXPECT_FALSE(checkFileMD5(at, kEmptyMd5)) << c.name;
        EXPECT_FALSE(checkFileMD5(at, kAbcMd5)) << c.name;
        EXPECT_FALSE(checkFileSha256(at, 3, net::sha256Hex("abc"))) << c.name;
        fs::remove(at);
    }
}

// With a size and a SHA-256 listed, both decide and the MD5 is not looked at; without either,
// the MD5 decides as before.
TEST(ContentCheck, SizeAndSha256WhenListedElseMd5) {
    testing_support::TempFolder folder;
    const fs::path abc = folder.path() / "abc";
    write(abc, "abc");
    const std::string sha = net::sha256Hex("abc");
    const std::string otherSha = net::sha256Hex("abd");
    const struct {
        const char* name;
        std::string md5;
        std::string sha256;
        std::optional<std::uint64_t> size;
        bool upToDate;
    } cases[] = {
        {"size and sha256 match", "", sha, 3, true},
        {"sha256 differs, md5 matches", kAbcMd5, otherSha, 3, false},
        {"size differs", kAbcMd5, sha, 4, false},
        {"sha256 without size: md5 decides", kAbcMd5, otherSha, std::nullopt, true},
        {"neither: md5 decides", "00000000000000000000000000000000", "", 3, false},
    };
    const auto entryOf = [](const std::string& md5, const std::string& sha256,
                            std::optional<std::uint64_t> size) {
        updater::FileEntry entry;
        entry.md5 = md5;
        entry.sha256 = sha256;
        entry.size = size;
        return entry;
    };
    for (const auto& c : cases)
        EXPECT_EQ(checkFileContent(abc, entryOf(c.md5, c.sha256, c.size)), c.upToDate) << c.name;
    EXPECT_FALSE(checkFileContent(folder.path() / "missing", entryOf("", net::sha256Hex(""), 0)));
}

// The size is compared first: a file of another size is never read (this one, a terabyte of
// holes, would take many minutes to hash).
TEST(ContentCheck, AnotherSizeIsNotHashed) {
    testing_support::TempFolder folder;
    const fs::path huge = folder.path() / "huge";
    write(huge, "");
    std::error_code error;
    fs::resize_file(huge, std::uint64_t{1} << 40, error);
    if (error)
        GTEST_SKIP() << "no sparse file of a terabyte here: " << error.message();
    EXPECT_FALSE(checkFileSha256(huge, 1, net::sha256Hex("x")));
}

// A hashing of a huge file of the listed size stops once the run ends; the file then does
// not match. The test's own time limit is the bound.
TEST(ContentCheck, AHashingStopsWhenAskedTo) {
    testing_support::TempFolder folder;
    const fs::path huge = folder.path() / "huge";
    write(huge, "");
    std::error_code error;
    fs::resize_file(huge, std::uint64_t{1} << 40, error);
    if (error)
        GTEST_SKIP() << "no sparse file of a terabyte here: " << error.message();
    std::atomic<bool> stop{false};
    std::thread stopper([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        stop = true;
    });
    EXPECT_FALSE(checkFileSha256(huge, std::uint64_t{1} << 40, net::sha256Hex("x"), &stop));
    stopper.join();
}

// The check keeps the SHA-256 it read of a copy to replace, and reads a copy of a listed
// delta base's size too: the download picks its delta by it.
TEST(ContentCheck, TheSha256OfACopyToReplaceIsKeptForItsDelta) {
    testing_support::TempFolder folder;
    const fs::path copy = folder.path() / "copy";
    write(copy, "abc");
    const std::string sha = net::sha256Hex("abc");
    const struct {
        const char* name;
        std::uint64_t size;      // listed
        std::uint64_t baseSize;  // of the listed delta (0: none)
        std::string listedSha;
        bool mayBeModified;
        bool download;
        std::string localSha256;
    } cases[] = {
        {"the listed size, other content", 3, 0, net::sha256Hex("abd"), false, true, sha},
        {"a base's size", 9, 3, net::sha256Hex("new"), false, true, sha},
        {"neither size: not read", 9, 4, net::sha256Hex("new"), false, true, ""},
        {"up to date", 3, 3, sha, false, false, ""},
        {"may be modified", 9, 3, net::sha256Hex("new"), true, false, ""},
    };
    for (const auto& c : cases) {
        updater::FileEntry entry;
        entry.shouldBeRemoved = false;
        entry.mayBeModified = c.mayBeModified;
        entry.size = c.size;
        entry.sha256 = c.listedSha;
        if (c.baseSize)
            entry.deltas.push_back({std::string(64, 'b'), c.baseSize, "https://h/d", 1});
        const FileNeeds needs = fileNeeds(copy, entry);
        EXPECT_EQ(needs.download, c.download) << c.name;
        EXPECT_EQ(needs.localSha256, c.localSha256) << c.name;
    }
}

TEST(RemoveFile, DeletesOrRenamesWhatCannotBeDeleted) {
    testing_support::TempFolder folder;
    const fs::path busy = folder.path() / "busy";
    // A non-empty folder cannot be deleted as a file can: it stands for a file in use.
    auto makeBusy = [](const fs::path& path) { write(path / "inside", "x"); };

    write(folder.path() / "plain", "x");
    EXPECT_TRUE(removeFile(folder.path() / "plain"));
    EXPECT_FALSE(fs::exists(folder.path() / "plain"));
    EXPECT_TRUE(removeFile(folder.path() / "never-there"));

    makeBusy(busy);
    write(folder.path() / "busy.remove", "older leftover");
    EXPECT_TRUE(removeFile(busy));
    EXPECT_FALSE(fs::exists(busy));
    EXPECT_TRUE(fs::exists(folder.path() / "busy.remove" / "inside"));  // took the name

    makeBusy(busy);  // the older leftover is busy too: one more suffix
    EXPECT_TRUE(removeFile(busy));
    EXPECT_TRUE(fs::exists(folder.path() / "busy.remove.remove" / "inside"));
}

// A name at the file system's limit (255 units) is moved aside under a name that fits and
// that the start's sweep still takes for a leftover: its end is cut before the suffixes, never
// inside a character.
TEST(RemoveFile, ANameAtTheLimitIsMovedAsideUnderANameThatFits) {
    const std::string ascii(255, 'L');
    const std::string accented = "x" + [] {
        std::string text;
        for (int i = 0; i < 127; ++i)
            text += "\xC3\xA9";  // é: two bytes in UTF-8, one unit in UTF-16
        return text;
    }();
    for (const std::string& name : {ascii, accented}) {
        testing_support::TempFolder folder;
        const fs::path busy = folder.path() / fs::u8path(name);
        std::set<fs::path> asides;
        // The second time the first aside is busy too: a second name, shorter again.
        for (int round = 0; round < 2; ++round) {
            write(busy / "inside", "x");
            ASSERT_TRUE(removeFile(busy)) << round;
            EXPECT_FALSE(fs::exists(busy));
            for (const auto& entry : fs::directory_iterator(folder.path()))
                asides.insert(entry.path().filename());
            ASSERT_EQ(asides.size(), static_cast<std::size_t>(round + 1));
        }
        for (const fs::path& aside : asides) {
            const fs::path::string_type native = aside.native();
            EXPECT_LE(native.size(), 255u);
            std::size_t suffixes = 0;
            auto stem = native;
            const fs::path::string_type suffix = fs::path(".remove").native();
            while (stem.size() >= suffix.size() &&
                   stem.compare(stem.size() - suffix.size(), suffix.size(), suffix) == 0) {
                stem.resize(stem.size() - suffix.size());
                ++suffixes;
            }
            EXPECT_GE(suffixes, 1u);
            const fs::path::string_type original = busy.filename().native();
            ASSERT_EQ(original.compare(0, stem.size(), stem), 0) << "a beginning of the name";
            if (stem.size() < original.size()) {
                EXPECT_NE(static_cast<unsigned>(original[stem.size()]) & 0xC0u, 0x80u)
                    << "cut inside a character";
            }
            EXPECT_TRUE(fs::exists(folder.path() / aside / "inside"));
        }
    }
}

// A file whose name is at the limit changes like any other.
TEST(ReplaceFile, ANameAtTheLimitIsReplaced) {
    testing_support::TempFolder scratch;
    const fs::path target = scratch.path() / std::string(255, 'L');
    write(target, "old");
    write(scratch.path() / "t.download", "new");
    ASSERT_TRUE(replaceFile(scratch.path() / "t.download", target));
    EXPECT_EQ(testing_support::readFile(target), "new");
    std::size_t entries = 0;
    for (const auto& entry : fs::directory_iterator(scratch.path()))
        entries += entry.exists() ? 1 : 0;
    EXPECT_EQ(entries, 1u);  // the old copy is gone, not left under a cut name
}

TEST(RandomNames, TenCharactersOfTheAlphabet) {
    std::set<std::string> seen;
    for (int i = 0; i < 1000; ++i) {
        const std::string name = randomString(10);
        ASSERT_EQ(name.size(), 10u);
        ASSERT_TRUE(isTemporaryDownloadName(name + ".download")) << name;
        seen.insert(name);
    }
    EXPECT_GT(seen.size(), 990u);
    EXPECT_FALSE(isTemporaryDownloadName("abc.download"));
    EXPECT_FALSE(isTemporaryDownloadName("abcdefghi-.download"));
    EXPECT_FALSE(isTemporaryDownloadName("abcdefghij.downloads"));
}

// One name per entry, the same in every run: a file's content and its name both make it, so
// two entries of one content never share a partial download.
TEST(RandomNames, ResumableNamesBelongToOneEntry) {
    const std::string digest = std::string(64, 'a');
    const std::string name = resumableDownloadName(digest, "lib/a.dll");
    EXPECT_TRUE(isTemporaryDownloadName(name)) << name;
    EXPECT_EQ(resumableDownloadName(digest, "lib\\a.dll"), name);  // one file of the folder
    EXPECT_NE(resumableDownloadName(digest, "lib/b.dll"), name);
    EXPECT_NE(resumableDownloadName(std::string(64, 'b'), "lib/a.dll"), name);
}

// Two workers of a new pool (whose threads may reuse the ids of ended ones) must not draw
// the same names, or their downloads would share one temporary file.
TEST(RandomNames, DifferOnNewThreadsThatReuseIds) {
    for (int round = 0; round < 3; ++round) {
        std::string names[2];
        std::thread first([&] { names[0] = randomString(10); });
        std::thread second([&] { names[1] = randomString(10); });
        first.join();
        second.join();
        EXPECT_NE(names[0], names[1]) << round;
    }
}

// The old file goes only when the new one takes its place.
TEST(ReplaceFile, OldFileGoesOnlyWhenTheNewOneIsInPlace) {
    testing_support::TempFolder scratch;
    const fs::path root = scratch.path();
    auto temporary = [&] {
        write(root / "t.download", "new");
        return root / "t.download";
    };

    write(root / "old.txt", "old");
    EXPECT_TRUE(replaceFile(temporary(), root / "old.txt"));
    EXPECT_EQ(testing_support::readFile(root / "old.txt"), "new");
    EXPECT_FALSE(fs::exists(root / "old.txt.remove"));

    // A folder of that name, a name too long for the file system, a missing folder.
    write(root / "folder" / "inside.txt", "kept");
    const fs::path failing[] = {root / "folder", root / std::string(300, 'n'),
                                root / "old.txt" / "below"};
    for (const fs::path& target : failing) {
        const fs::path source = temporary();
        EXPECT_FALSE(replaceFile(source, target)) << target;
        EXPECT_FALSE(fs::exists(source)) << target;
    }
    EXPECT_EQ(testing_support::readFile(root / "folder" / "inside.txt"), "kept");
    EXPECT_EQ(testing_support::readFile(root / "old.txt"), "new");
    std::set<fs::path> left;
    for (const auto& entry : fs::directory_iterator(root))
        left.insert(entry.path().filename());
    EXPECT_EQ(left, (std::set<fs::path>{"old.txt", "folder"}));
}

// A link in the file's place is replaced, never written through.
TEST(ReplaceFile, ALinkIsReplacedNotFollowed) {
    testing_support::TempFolder scratch;
    const fs::path root = scratch.path();
    write(root / "elsewhere.txt", "kept");
    std::error_code error;
    fs::create_symlink(root / "elsewhere.txt", root / "link.txt", error);
    if (error)
        GTEST_SKIP() << kNoLinks << error.message();
    write(root / "t.download", "new");
    EXPECT_TRUE(replaceFile(root / "t.download", root / "link.txt"));
    EXPECT_FALSE(fs::is_symlink(root / "link.txt"));
    EXPECT_EQ(testing_support::readFile(root / "link.txt"), "new");
    EXPECT_EQ(testing_support::readFile(root / "elsewhere.txt"), "kept");
}

TEST(AccessMode, OctalDigitsMaskedToRwxrXrX) {
    const struct {
        const char* text;
        bool valid;
        unsigned mode;
    } cases[] = {{"0755", true, 0755}, {"0644", true, 0644}, {"0777", true, 0755},
                 {"4755", true, 0755}, {"0666", true, 0644}, {"755", true, 0755},
                 {"", false, 0},       {"0x1ED", false, 0},  {"0758", false, 0},
                 {"00755", false, 0},  {"-755", false, 0}};
    for (const auto& c : cases) {
        unsigned mode = 0;
        EXPECT_EQ(parseAccessMode(c.text, mode), c.valid) << c.text;
        if (c.valid) {
            EXPECT_EQ(mode, c.mode) << c.text;
        }
    }
}

}  // namespace
