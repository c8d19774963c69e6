// What stands under a patch's old copy is read only when it is a regular file of its own
// name: the same rule as the file check's.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <iostream>
#include <string>
#include <system_error>

#include "net/chunk_index.h"
#include "net/file_chunks.h"
#include "tests/support/file_text.h"
#include "tests/support/temp_folder.h"
#include "updater/tasks/old_copy_search.h"

namespace {

namespace fs = std::filesystem;
using updater::tasks::OldCopySearch;

// A patch's old copy is read under the same rule: a link to a file that holds every chunk is
// not the old copy, and a FIFO is never waited on.
TEST(OldCopy, OnlyARegularFileOfItsOwnNameIsSearched) {
    testing_support::TempFolder folder;
    const std::string content(200000, 'c');
    testing_support::writeFile(folder.path() / "content", content);
    net::ChunkIndex wanted;
    ASSERT_TRUE(net::chunkFile(folder.path() / "content", wanted));
    const struct {
        const char* name;
        std::function<bool(const fs::path&)> make;  // false: this system cannot make it
        bool searched;
    } cases[] = {
        {"the file",
         [&](const fs::path& at) {
             testing_support::writeFile(at, content);
             return true;
         },
         true},
        {"a link to the file",
         [&](const fs::path& at) {
             std::error_code error;
             fs::create_symlink(folder.path() / "content", at, error);
             return !error;
         },
         false},
        {"a FIFO without a writer",
         [](const fs::path& at) { return ::mkfifo(at.c_str(), 0600) == 0; }, false},
    };
    for (const auto& c : cases) {
        const fs::path at = folder.path() / "old";
        fs::remove_all(at);
        if (!c.make(at)) {
            std::cout << c.name << ": cannot be made here, skipped\n";
            continue;
        }
        OldCopySearch search("data/a.bin", at, wanted);
        EXPECT_EQ(search.cutSpan(0), c.searched) << c.name;
        search.collect();
        EXPECT_EQ(search.isHeld(0), c.searched) << c.name;
    }
}

}  // namespace
