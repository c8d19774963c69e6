// brumewell-publish's compressed copies: what is compressed, what stays plain, and that the
// copies live as long as the lists that name them.

#include <gtest/gtest.h>
#include <zstd.h>

#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "net/chunk_index.h"
#include "net/chunk_pack.h"
#include "net/md5.h"
#include "net/sha256.h"
#include "tests/support/file_text.h"
#include "tests/support/random_bytes.h"
#include "tests/support/temp_folder.h"
#include "tools/publish/manifest_json.h"
#include "tools/publish/publish_options.h"
#include "tools/publish/published_tree.h"
#include "tools/publish/publisher.h"

namespace {

namespace fs = std::filesystem;
using namespace publish;
using testing_support::readFile;
using testing_support::writeFile;

// Lines that differ only in a number below 5000, so they compress well, while different seeds
// still give different content. The last line is cut to reach exactly size bytes.
std::string text(std::size_t size, unsigned seed) {
    std::mt19937 random(seed);
    std::string out;
    while (out.size() < size)
        out += "line " + std::to_string(random() % 5000) + " of the release notes\n";
    out.resize(size);
    return out;
}

// Failures come back as short texts that equal no test content, so the caller's comparison fails
// instead of the helper throwing. The two special sizes are ruled out first because they are huge
// values that could not be allocated.
std::string decompressed(const std::string& frame) {
    const unsigned long long size = ZSTD_getFrameContentSize(frame.data(), frame.size());
    if (size == ZSTD_CONTENTSIZE_ERROR || size == ZSTD_CONTENTSIZE_UNKNOWN)
        return "(no content size)";
    std::string out(size, '\0');
    const std::size_t got = ZSTD_decompress(out.data(), out.size(), frame.data(), frame.size());
    return ZSTD_isError(got) ? "(not a frame)" : out.substr(0, got);
}

// Every test gets its own temporary folder, with the release to publish and the resulting tree
// side by side in it. Tests change files under release(), run a command, then look at the live
// list and the tree.
class CompressedPublish : public testing::Test {
protected:
    fs::path release() const { return folder_.path() / "release"; }
    fs::path tree() const { return folder_.path() / "tree"; }

    // The branch must be the one live() reads, and filesUrl the prefix the tests expect in the
    // entries' urls. The id names the release, so that a later rollback can ask for it.
    PublishOptions options(const std::string& id) const {
        PublishOptions o;
        o.release = release();
        o.out = tree();
        o.branch = "release";
        o.filesUrl = "https://files.example";
        o.servers = {"https://mirror.example"};
        o.quiet = true;
        o.replace = true;
        o.releaseId = id;
        return o;
    }

    // Reports the failure message here without stopping; callers wrap the call in ASSERT_TRUE so
    // that a failed command ends the test.
    bool run(const PublishOptions& o) {
        std::ostringstream out;
        Failure failure;
        const bool ran = runCommand(o, out, nullptr, failure);
        EXPECT_TRUE(ran) << failure.message;
        return ran;
    }

    // Parses the branch's list afresh from disk on each call, so it shows what the latest publish
    // or rollback left there.
    std::vector<ManifestEntry> live() {
        std::vector<ManifestEntry> entries;
        std::string id;
        EXPECT_TRUE(readManifestJson(readFile(manifestPath(tree(), "release")), entries, id));
        return entries;
    }

    testing_support::TempFolder folder_;
};

// Each file as its content allows: compressed when that saves enough, plain otherwise; the
// plain copy is always there at the entry's url.
TEST_F(CompressedPublish, CompressesWhatShrinksEnough) {
    // mixed.bin is 1,058,576 bytes, 2 % of which is about 21,171. Its run of 10,000 equal bytes
    // can save more than 4 KiB but less than that share, so only the percentage rule keeps it
    // plain.
    const struct {
        const char* name;
        std::string content;
        bool compressed;
    } files[] = {
        {"notes.txt", text(300000, 1), true},
        {"noise.bin", testing_support::randomBytes(300000, 2), false},
        // Text, but it cannot save 4 KiB.
        {"small.txt", text(3000, 3), false},
        // Mostly noise: what it saves is below 2 % of it.
        {"mixed.bin", testing_support::randomBytes(1 << 20, 4) + std::string(10000, 'm'), false},
    };
    for (const auto& f : files)
        writeFile(release() / f.name, f.content);
    ASSERT_TRUE(run(options("v1")));
    const std::vector<ManifestEntry> entries = live();
    ASSERT_EQ(entries.size(), std::size(files));
    for (const auto& f : files) {
        SCOPED_TRACE(f.name);
        const std::string md5 = net::md5Hex(f.content);
        const auto entry =
            std::find_if(entries.begin(), entries.end(),
                         [&](const ManifestEntry& e) { return e.filename == f.name; });
        ASSERT_NE(entry, entries.end());
        EXPECT_EQ(readFile(tree() / storedFileName(md5)), f.content);
        // Comparing with the expected flag checks both directions: a copy that is missing and one
        // that should not have been made.
        EXPECT_EQ(entry->zstd.has_value(), f.compressed);
        EXPECT_EQ(fs::exists(tree() / storedCompressedName(md5)), f.compressed);
        if (!entry->zstd)
            continue;
        EXPECT_EQ(entry->zstd->url, "https://files.example/" + storedCompressedName(md5));
        const std::string frame = readFile(tree() / storedCompressedName(md5));
        EXPECT_EQ(entry->zstd->size, frame.size());
        // The repetitive text must shrink to under half, here 150,000 bytes, well beyond the least
        // saving that would earn it a copy.
        EXPECT_LT(frame.size(), f.content.size() / 2);
        EXPECT_TRUE(decompressed(frame) == f.content);
    }
}

// A large file that compresses also gets its chunks packed, each as the pack index says; one
// of noise gets neither. The chunk index stays as it was for updaters without packs. A pack
// lives as long as a list names it.
TEST_F(CompressedPublish, LargeFilesThatShrinkGetAChunkPack) {
    // Both files are large enough to be listed with chunks, so they differ only in whether packing
    // those chunks pays.
    const std::string big = text(6 << 20, 5);
    const std::string noise = testing_support::randomBytes(5 << 20, 6);
    writeFile(release() / "big.txt", big);
    writeFile(release() / "noise.pak", noise);
    ASSERT_TRUE(run(options("v1")));
    for (const ManifestEntry& entry : live()) {
        SCOPED_TRACE(entry.filename);
        ASSERT_TRUE(entry.chunks);
        const std::string packIndexName = storedChunkPackIndexName(entry.md5, entry.sha256);
        if (entry.filename == "noise.pak") {
            EXPECT_FALSE(entry.chunkPack);
            EXPECT_FALSE(fs::exists(tree() / packIndexName));
            continue;
        }
        ASSERT_TRUE(entry.chunkPack);
        const std::string packIndex = readFile(tree() / packIndexName);
        EXPECT_EQ(entry.chunkPack->indexUrl, "https://files.example/" + packIndexName);
        EXPECT_EQ(entry.chunkPack->indexSha256, net::sha256Hex(packIndex));
        EXPECT_EQ(entry.chunkPack->indexSize, packIndex.size());
        // The pack index is read against the chunk index, so the chunk index has to be parsed
        // first.
        net::ChunkIndex index;
        ASSERT_TRUE(net::readChunkIndex(
            readFile(tree() / storedChunkIndexName(entry.md5, entry.sha256)), index));
        net::ChunkPack pack;
        ASSERT_TRUE(net::readChunkPack(packIndex, index, pack));
        const std::string packed = readFile(tree() / storedChunkPackName(entry.md5, entry.sha256));
        EXPECT_EQ(packed.size(), pack.packSize);
        EXPECT_LT(packed.size(), big.size() / 2);
        // Each chunk, decompressed or as it is, is the file's.
        std::string rebuilt;
        // Offsets and stored lengths refer to the pack, not to the original file. Joining the
        // chunks in index order must give the file back, which also shows that none is missing or
        // out of place.
        for (std::size_t i = 0; i < pack.chunks.size(); ++i) {
            const std::string stored =
                packed.substr(pack.chunks[i].offset, pack.chunks[i].storedLength);
            rebuilt += pack.chunks[i].compressed ? decompressed(stored) : stored;
        }
        // Compared inside EXPECT_TRUE so that a mismatch does not print megabytes of text.
        EXPECT_TRUE(rebuilt == big);
    }
    // Prune keeps the live list's pack and removes the one no kept list names.
    const std::string md5 = net::md5Hex(big), sha256 = net::sha256Hex(big);
    // The new content has other hashes and so other stored names; the first version's pack stays
    // in the tree until prune runs.
    const std::string next = text(6 << 20, 7);
    writeFile(release() / "big.txt", next);
    ASSERT_TRUE(run(options("v2")));
    PublishOptions prune;
    prune.command = Command::Prune;
    prune.out = tree();
    prune.keep = 1;
    // With no grace period, files written moments ago can be removed within the same test.
    prune.graceSeconds = 0;
    ASSERT_TRUE(run(prune));
    for (const std::string& name :
         {storedChunkPackName(md5, sha256), storedChunkPackIndexName(md5, sha256)})
        EXPECT_FALSE(fs::exists(tree() / name)) << name;
    for (const std::string& name :
         {storedChunkPackName(net::md5Hex(next), net::sha256Hex(next)),
          storedChunkPackIndexName(net::md5Hex(next), net::sha256Hex(next))})
        EXPECT_TRUE(fs::exists(tree() / name)) << name;
}

// --zstd-level 0 makes none; levels the updater cannot take are refused.
TEST_F(CompressedPublish, TheLevelOption) {
    PublishOptions parsed;
    std::string error;
    const std::vector<std::string> base = {"--release", "r",        "--out",       "t",
                                           "--branch",  "b",        "--files-url", "https://f",
                                           "--server",  "https://s"};
    // 0 and 19 are the accepted ends of the range, 20 and -1 the first values outside it.
    for (const auto& [level, valid] : {std::pair{"0", true}, std::pair{"19", true},
                                       std::pair{"20", false}, std::pair{"-1", false}}) {
        // Starts from a fresh copy each time, so each parse sees a single --zstd-level.
        std::vector<std::string> arguments = base;
        arguments.insert(arguments.end(), {"--zstd-level", level});
        EXPECT_EQ(parsePublishOptions(arguments, parsed, error), valid) << level;
    }
    // The same text gets a compressed copy in the first test, so its absence here comes from the
    // level alone.
    writeFile(release() / "notes.txt", text(300000, 1));
    PublishOptions o = options("v1");
    o.zstdLevel = 0;
    ASSERT_TRUE(run(o));
    EXPECT_FALSE(live().at(0).zstd);
    EXPECT_FALSE(fs::exists(tree() / storedCompressedName(net::md5Hex(text(300000, 1)))));
}

// A copy is made once; rollback puts the list that names it back whole; prune removes it with
// its content once no kept list names it, and keeps the live one's.
TEST_F(CompressedPublish, CopiesLiveAsLongAsTheirLists) {
    const std::string v1 = text(300000, 1), v2 = text(300000, 2);
    writeFile(release() / "notes.txt", v1);
    ASSERT_TRUE(run(options("v1")));
    const fs::path copy = tree() / storedCompressedName(net::md5Hex(v1));
    // The second publish has a new id but the same content. An unchanged write time shows that the
    // existing copy was reused rather than written again.
    const auto made = fs::last_write_time(copy);
    ASSERT_TRUE(run(options("v1-again")));
    EXPECT_EQ(fs::last_write_time(copy), made);
    ASSERT_TRUE(live().at(0).zstd);

    writeFile(release() / "notes.txt", v2);
    ASSERT_TRUE(run(options("v2")));
    // The release folder still holds v2 at this point, so the rolled back list has to come from
    // what the tree kept of v1.
    PublishOptions rollback;
    rollback.command = Command::Rollback;
    rollback.out = tree();
    rollback.branch = "release";
    rollback.releaseId = "v1";
    ASSERT_TRUE(run(rollback));
    ASSERT_TRUE(live().at(0).zstd);
    // The size named by the restored list must match the file still on disk, or a client would be
    // promised a copy it cannot get.
    EXPECT_EQ(live().at(0).zstd->size, fs::file_size(copy));

    // Publishing v3 takes the live place back from v1. With keep at 1 its list is the one that
    // stays, and both earlier contents lose the lists that named them.
    const std::string v3 = text(300000, 3);
    writeFile(release() / "notes.txt", v3);
    ASSERT_TRUE(run(options("v3")));
    PublishOptions prune;
    prune.command = Command::Prune;
    prune.out = tree();
    prune.keep = 1;
    prune.graceSeconds = 0;
    ASSERT_TRUE(run(prune));
    EXPECT_TRUE(fs::exists(tree() / storedCompressedName(net::md5Hex(v3))));
    // The compressed and the plain copy must go together, for v1 too, although the rollback had
    // made it live again.
    for (const std::string& gone : {v1, v2}) {
        EXPECT_FALSE(fs::exists(tree() / storedCompressedName(net::md5Hex(gone))));
        EXPECT_FALSE(fs::exists(tree() / storedFileName(net::md5Hex(gone))));
    }
}

}  // namespace
