// A download's file is written only when what stands under its name is a file of the
// updater's alone, and looking at anything else never waits: the name may be replaced between
// the caller's check and the sink's opening.

#include "net/file_sink.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>

#include "net/sha256.h"
#include "tests/support/file_text.h"
#include "tests/support/temp_folder.h"

namespace {

namespace fs = std::filesystem;
using testing_support::readFile;
using testing_support::writeFile;

// The expected digest, taken over the whole text in one go, to compare with one a sink builds up
// from kept and written parts.
std::string sha256Hex(const std::string& text) {
    net::Sha256 digest;
    digest.update(text.data(), text.size());
    return digest.finishHex();
}

// Each case puts something else under the download's name, tries all three ways of opening it,
// checks that the user's file is unchanged and clears the name for the next case.
TEST(FileSink, WhatIsNotAFileOfItsOwnIsNeitherWrittenNorWaitedOn) {
    testing_support::TempFolder root;
    const fs::path users = root.path() / "users.bin";
    // Longer than the 4 bytes the resumed opening asks to keep, so that opening cannot be refused
    // merely because the file is too short.
    writeFile(users, "the user's file, longer than what is kept");
    // Declared outside the cases because the socket has to stay open after make() returns, until
    // the openings have been tried; -1 means there is none to close.
    int listening = -1;
    const struct {
        const char* name;
        std::function<void(const fs::path&)> make;
    } cases[] = {
        {"a FIFO without a reader",
         [](const fs::path& at) { ASSERT_EQ(::mkfifo(at.c_str(), 0600), 0); }},
        {"a link to /dev/zero", [](const fs::path& at) { fs::create_symlink("/dev/zero", at); }},
        {"a link to a user's file", [&](const fs::path& at) { fs::create_symlink(users, at); }},
        {"a second name of a user's file",
         [&](const fs::path& at) { fs::create_hard_link(users, at); }},
        {"a folder", [](const fs::path& at) { fs::create_directory(at); }},
        {"a socket",
         [&](const fs::path& at) {
             listening = ::socket(AF_UNIX, SOCK_STREAM, 0);
             sockaddr_un address{};
             address.sun_family = AF_UNIX;
             // Copying at most one byte less than the array leaves its last byte zero from the
             // initialisation above, so the path stays terminated.
             std::strncpy(address.sun_path, at.c_str(), sizeof address.sun_path - 1);
             ASSERT_EQ(::bind(listening, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
         }},
    };
    const auto started = std::chrono::steady_clock::now();
    for (const auto& c : cases) {
        const fs::path at = root.path() / "0123.download";
        c.make(at);
        const struct {
            const char* how;
            std::function<bool(FileSink&)> open;
        } openings[] = {
            {"new", [](FileSink& sink) { return sink.open(); }},
            {"resumed", [](FileSink& sink) { return sink.openToResume(4); }},
            {"a range",
             [](FileSink& sink) {
                 return sink.openForRange({2, 5});
             }},
        };
        for (const auto& opening : openings) {
            FileSink sink(at, net::DigestKind::kSha256, 100);
            EXPECT_FALSE(opening.open(sink)) << c.name << ", " << opening.how;
            // After a refused opening, writing and closing fail too, so a caller that goes on
            // regardless still gets no success.
            EXPECT_FALSE(sink.write("ours", 4)) << c.name << ", " << opening.how;
            EXPECT_FALSE(sink.close()) << c.name << ", " << opening.how;
        }
        // Read under its own name: a write through the symbolic link or the second hard link would
        // show up here.
        EXPECT_EQ(readFile(users), "the user's file, longer than what is kept") << c.name;
        if (listening >= 0)
            ::close(std::exchange(listening, -1));
        // Removes only what stands under this name: a symbolic link is not followed, and a hard
        // link's file keeps its other name.
        fs::remove_all(at);
    }
    // Each opening answers at once; a wait for a writer or a reader would never end.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(10));
}

TEST(FileSink, AFileOfItsOwnIsEmptiedResumedOrWrittenInPlace) {
    testing_support::TempFolder root;
    const fs::path at = root.path() / "0123.download";

    // Longer than the "new" written next, so any old bytes not emptied would show after it.
    writeFile(at, "left by an earlier run");
    FileSink fresh(at, net::DigestKind::kSha256, 100);
    ASSERT_TRUE(fresh.open());
    ASSERT_TRUE(fresh.write("new", 3));
    ASSERT_TRUE(fresh.close());
    EXPECT_EQ(readFile(at), "new");

    // The kept bytes are hashed with the rest; what lay past them is dropped.
    writeFile(at, "kept|dropped");
    FileSink resumed(at, net::DigestKind::kSha256, 100);
    // Keeps bytes 0-4, "kept|", so the answer has to begin at byte 5; the 4 bytes of "rest" fill
    // 5-8 and make 9 in all.
    ASSERT_TRUE(resumed.openToResume(5));
    ASSERT_TRUE(resumed.begin(206, "bytes 5-8/9"));
    ASSERT_TRUE(resumed.write("rest", 4));
    ASSERT_TRUE(resumed.close());
    EXPECT_EQ(readFile(at), "kept|rest");
    EXPECT_EQ(resumed.digestHex(), sha256Hex("kept|rest"));

    // A file that shrank below what was to be kept has nothing to resume.
    writeFile(at, "abc");
    FileSink shrunk(at, net::DigestKind::kSha256, 100);
    // Only 3 bytes are there where 5 were to be kept. The opening fails before changing anything,
    // so the file still reads "abc".
    EXPECT_FALSE(shrunk.openToResume(5));
    EXPECT_EQ(readFile(at), "abc");

    writeFile(at, "0123456789");
    FileSink range(at, net::DigestKind::kSha256, 10);
    // Both ends are inclusive: bytes 3, 4 and 5 ("345") become "abc", while what lies before and
    // after them stays. Unlike the other openings, this one neither empties the file nor cuts it.
    ASSERT_TRUE(range.openForRange({3, 5}));
    ASSERT_TRUE(range.begin(206, "bytes 3-5/10"));
    ASSERT_TRUE(range.write("abc", 3));
    ASSERT_TRUE(range.close());
    EXPECT_EQ(readFile(at), "012abc6789");
}

}  // namespace
