// verify: a signed tree with a chunk-indexed file checks clean, and each planted fault is
// found by name.

#include "tools/publish/verify_tree.h"

#include <gtest/gtest.h>

#include <functional>
#include <sstream>
#include <string>

#include "net/md5.h"
#include "net/sha256.h"
#include "tests/support/file_text.h"
#include "tests/support/temp_folder.h"
#include "tools/publish/list_signing.h"
#include "tools/publish/manifest_json.h"
#include "tools/publish/published_tree.h"
#include "tools/publish/publisher.h"

namespace {

namespace fs = std::filesystem;
using namespace publish;
using testing_support::readFile;
using testing_support::writeFile;

// Builds a signed tree, damages one thing in it, and expects the check to report that fault under
// the right path and with the right words. The paths of keys, release and tree derive from base_,
// so a test that needs several trees points base_ at a new folder and calls prepare() again.
// Stored files are located by the MD5 of their original content, which still finds them once they
// are damaged. Some tests call the checker directly and read its list of faults; others run the
// whole verify command and judge its output and exit code.
class VerifyTreeTest : public testing::Test {
public:
    void SetUp() override { prepare(); }

    // A signed tree of three files, one of them chunk-indexed, under base_.
    void prepare() {
        Failure failure;
        ASSERT_TRUE(makeKeyPair(keys(), failure)) << failure.message;
        writeFile(release() / "small.txt", "small");
        writeFile(release() / "other.txt", "other");
        writeFile(release() / "notes.txt", notes());
        // At 6 MiB this is the file that gets the chunk index. Its bytes follow from their
        // position, starting 0, 187, 119, so every run publishes the same content.
        std::string large(6 << 20, '\0');
        for (std::size_t i = 0; i < large.size(); ++i)
            large[i] = static_cast<char>((i * 2654435761u) >> 13);
        writeFile(release() / "data/large.pak", large);
        PublishOptions o;
        o.release = release();
        o.out = tree();
        o.branch = "release";
        o.filesUrl = "https://files.example";
        o.servers = {"https://mirror.example"};
        o.signingKey = keys() / kPrivateKeyFileName;
        o.quiet = true;
        std::ostringstream out;
        ASSERT_TRUE(runCommand(o, out, nullptr, failure)) << failure.message;
    }

    TreeCheck check() {
        TreeCheck result;
        Failure failure;
        // True means that the check could run, even on a damaged tree; what it found is in
        // result.faults.
        EXPECT_TRUE(
            checkTree(tree(), {readFile(keys() / kPublicKeyFileName)}, 3, nullptr, result, failure))
            << failure.message;
        return result;
    }
    // Text that the publisher stores compressed too.
    static std::string notes() {
        std::string text;
        // The text starts with notes 0, 919 and 838 and ends with the line that reaches 100000
        // bytes. It is the same at every call, so compressedNotes() can work out the stored name
        // from it.
        for (int i = 0; text.size() < 100000; ++i)
            text += "note " + std::to_string(i * 7919 % 1000) + " of the release\n";
        return text;
    }
    // The compressed copy is named by the MD5 of the plain text, not of its own bytes.
    fs::path compressedNotes() const { return tree() / storedCompressedName(net::md5Hex(notes())); }
    fs::path stored(const std::string& content) const {
        return tree() / storedFileName(net::md5Hex(content));
    }
    fs::path chunkIndex() const {
        std::vector<ManifestEntry> entries;
        ListEnvelope envelope;
        // ASSERT macros need a void function, so this one records failures without stopping. The
        // name is taken from the live list, which must still be readable when this is called.
        EXPECT_TRUE(readManifestJson(readFile(live()), entries, envelope));
        for (const ManifestEntry& entry : entries)
            if (entry.chunks)
                return tree() / storedChunkIndexName(entry.md5, entry.sha256);
        ADD_FAILURE() << "no chunk index";
        return {};
    }
    fs::path live() const { return manifestPath(tree(), "release"); }
    fs::path release() const { return base_ / "release"; }
    fs::path tree() const { return base_ / "tree"; }
    fs::path keys() const { return base_ / "keys"; }

    testing_support::TempFolder folder_;
    // Declared after folder_, because members are initialised in that order and this one reads its
    // path.
    fs::path base_ = folder_.path();
};

// Gives a path in the form the faults use, relative to the tree and with forward slashes. It works
// on the text alone, so the file need not exist.
std::string inTree(const fs::path& path, const fs::path& tree) {
    return path.lexically_relative(tree).generic_string();
}

TEST_F(VerifyTreeTest, ACleanTreeHasNoFault) {
    const TreeCheck clean = check();
    // The message is built only when the expectation fails, so front() is not called on an empty
    // list.
    EXPECT_TRUE(clean.faults.empty())
        << clean.faults.front().path << ": " << clean.faults.front().what;
    EXPECT_TRUE(clean.signaturesChecked);
    EXPECT_EQ(clean.lists, 2u);  // live and history
    // The contents of small, other, notes and large; the compressed copy of notes is not counted
    // among them.
    EXPECT_EQ(clean.storedFiles, 4u);
    EXPECT_TRUE(fs::exists(compressedNotes()));
    EXPECT_EQ(clean.chunkIndexes, 1u);
}

TEST_F(VerifyTreeTest, EachPlantedFaultIsFoundByName) {
    struct Case {
        const char* name;
        // The path where the fault must be reported, which is not always the file touched: a
        // removed file is reported at the list that names it. The fixture's members are public
        // because these functions reach them through a base reference.
        std::function<fs::path(VerifyTreeTest&)> plant;  // answers where the fault is
        const char* says;
    };
    const Case cases[] = {
        {"a stored file corrupted, same size",
         [](VerifyTreeTest& t) {
             // Five bytes as before, so the size cannot give it away and the digest has to.
             writeFile(t.stored("small"), "smalL");
             return t.stored("small");
         },
         "does not match its name"},
        {"a stored file missing",
         [](VerifyTreeTest& t) {
             fs::remove(t.stored("other"));
             return t.live();
         },
         "names other.txt, whose content"},
        {"a bad signature",
         [](VerifyTreeTest& t) {
             std::string signature = readFile(signaturePath(t.live()));
             // One flipped bit keeps the length, so the signature fails when it is verified and
             // not for its size.
             signature[10] = static_cast<char>(signature[10] ^ 1);
             writeFile(signaturePath(t.live()), signature);
             return t.live();
         },
         "signature does not verify"},
        {"a bad chunk index",
         [](VerifyTreeTest& t) {
             const fs::path index = t.chunkIndex();
             std::string bytes = readFile(index);
             bytes[bytes.size() - 1] = static_cast<char>(bytes[bytes.size() - 1] ^ 1);
             writeFile(index, bytes);
             return index;
         },
         "not the chunk index"},
        {"bad block sums",
         [](VerifyTreeTest& t) {
             const fs::path index = t.chunkIndex();
             // The block sums lie beside the chunk index under the same stem.
             const fs::path sums = index.parent_path() / (index.stem().string() + ".blocks");
             writeFile(sums, readFile(sums) + "x");
             return sums;
         },
         "not the block sums"},
        {"a compressed copy missing",
         [](VerifyTreeTest& t) {
             fs::remove(t.compressedNotes());
             return t.live();
         },
         "whose compressed copy"},
        {"a compressed copy cut short",
         [](VerifyTreeTest& t) {
             fs::resize_file(t.compressedNotes(), fs::file_size(t.compressedNotes()) - 1);
             return t.compressedNotes();
         },
         "not of the size"},
        {"a compressed copy damaged, same size",
         [](VerifyTreeTest& t) {
             std::string bytes = readFile(t.compressedNotes());
             // The size still fits the list, so the damage shows only when the frame itself is
             // read.
             bytes[bytes.size() / 2] = static_cast<char>(bytes[bytes.size() / 2] ^ 0x20);
             writeFile(t.compressedNotes(), bytes);
             return t.compressedNotes();
         },
         "zstd frame"},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets its own numbered folder with new keys and a new tree, so no fault from an
        // earlier case can be found in a later one.
        base_ = folder_.path() / std::to_string(n++);
        prepare();
        const fs::path where = c.plant(*this);
        const TreeCheck found = check();
        bool named = false;
        // Path and words must match in the same fault. Further faults are allowed, since one
        // damaged file may be reported in more than one way.
        for (const TreeFault& fault : found.faults)
            named = named || (fault.path == inTree(where, tree()) &&
                              fault.what.find(c.says) != std::string::npos);
        EXPECT_TRUE(named) << [&] {
            std::string all;
            for (const TreeFault& fault : found.faults)
                all += fault.path + ": " + fault.what + "\n";
            return all;
        }();
    }
}

// A chunk index whose chunk digests are wrong though its list names it rightly (the list
// signed again over the new index): the chunks are checked against the content's bytes.
TEST_F(VerifyTreeTest, AChunkOfOtherBytesIsFoundByReadingTheContent) {
    const fs::path index = chunkIndex();
    std::string bytes = readFile(index);
    bytes[bytes.size() - 1] = static_cast<char>(bytes[bytes.size() - 1] ^ 1);
    writeFile(index, bytes);
    std::vector<ManifestEntry> entries;
    ListEnvelope envelope;
    ASSERT_TRUE(readManifestJson(readFile(live()), entries, envelope));
    for (ManifestEntry& entry : entries)
        if (entry.chunks)
            entry.chunks->sha256 = net::sha256Hex(bytes);
    SigningKey key;
    Failure failure;
    std::string list, signature;
    // The key has to load before it can sign; either step leaves its reason in failure.
    ASSERT_TRUE(key.load(keys() / kPrivateKeyFileName, failure) &&
                signList(key, entries, envelope, std::nullopt, list, signature, failure))
        << failure.message;
    writeFile(live(), list);
    // The signature covers the text of the list, so both are replaced together.
    writeFile(signaturePath(live()), signature);
    const TreeCheck found = check();
    bool named = false;
    for (const TreeFault& fault : found.faults)
        named = named || (fault.path == inTree(index, tree()) &&
                          fault.what.find("chunk's SHA-256") != std::string::npos);
    EXPECT_TRUE(named);
}

// From the command line: exit 3 and the fault in --json.
TEST_F(VerifyTreeTest, TheCommandAnswersInJsonAndFails) {
    writeFile(stored("small"), "smalL");
    PublishOptions o;
    o.command = Command::Verify;
    o.out = tree();
    o.json = true;
    o.listKeys = {keys() / kPublicKeyFileName};
    std::ostringstream out;
    Failure failure;
    // Unlike checkTree, the command fails when it finds faults, so that a script can tell from the
    // exit code.
    EXPECT_FALSE(runCommand(o, out, nullptr, failure));
    EXPECT_EQ(failure.code, ExitCode::BadRelease);
    EXPECT_NE(out.str().find("\"ok\":false"), std::string::npos) << out.str();
    EXPECT_NE(out.str().find(inTree(stored("small"), tree())), std::string::npos) << out.str();
}

// A mirror is checked as the updater sees it, through rclone: a file damaged there, though
// whole in the local tree, is found and named with its mirror.
TEST_F(VerifyTreeTest, AMirrorIsCheckedThroughRclone) {
    const fs::path mirror = base_ / "mirror";
    fs::copy(tree(), mirror, fs::copy_options::recursive);
    // The mirror's copy alone is changed, so a check that read the local tree in its place would
    // find nothing.
    writeFile(mirror / inTree(stored("small"), tree()), "smalL");
    PublishOptions o;
    o.command = Command::Verify;
    o.out = tree();
    o.quiet = true;
    o.remotes = {mirror.string()};
    o.listKeys = {keys() / kPublicKeyFileName};
    std::ostringstream out;
    Failure failure;
    EXPECT_FALSE(runCommand(o, out, nullptr, failure));
    EXPECT_EQ(failure.code, ExitCode::BadRelease) << failure.message;
    EXPECT_NE(out.str().find(mirror.string() + " " + inTree(stored("small"), tree())),
              std::string::npos)
        << out.str();
    // With the content restored, the same options must pass, which shows that the damaged file was
    // the sole cause of the failure.
    writeFile(mirror / inTree(stored("small"), tree()), "small");
    std::ostringstream again;
    EXPECT_TRUE(runCommand(o, again, nullptr, failure)) << failure.message << again.str();
}

}  // namespace
