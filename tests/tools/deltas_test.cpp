// The publisher's deltas: which earlier versions a changed large file gets them from, that
// each makes the file, and that they live and go with the rest of the tree's content.

#include "tools/publish/deltas.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "net/sha256.h"
#include "tests/support/file_text.h"
#include "tests/support/random_bytes.h"
#include "tests/support/temp_folder.h"
#include "tools/publish/manifest_json.h"
#include "tools/publish/published_tree.h"
#include "tools/publish/publisher.h"
#include "tools/publish/push_layers.h"
#include "tools/publish/verify_tree.h"

namespace {

namespace fs = std::filesystem;
using namespace publish;
using testing_support::randomBytes;
using testing_support::readFile;
using testing_support::writeFile;

constexpr std::size_t kMiB = 1024 * 1024;

std::string edited(std::string bytes, std::size_t at) {
    bytes.replace(at, 8, "EDITED!!");
    return bytes;
}

class DeltasTest : public testing::Test {
protected:
    // Publishes release id with these files (name -> content).
    void publishRelease(const std::string& id,
                        const std::vector<std::pair<std::string, std::string>>& files,
                        unsigned deltas = 3, bool dryRun = false, std::string* text = nullptr) {
        fs::remove_all(release());
        for (const auto& [name, content] : files)
            writeFile(release() / name, content);
        PublishOptions o;
        o.release = release();
        o.out = tree();
        o.branch = "release";
        o.filesUrl = "https://files.example";
        o.servers = {"https://mirror.example"};
        o.replace = true;
        o.quiet = true;
        o.releaseId = id;
        o.deltas = deltas;
        o.dryRun = dryRun;
        std::ostringstream out;
        Failure failure;
        ASSERT_TRUE(runCommand(o, out, nullptr, failure)) << failure.message;
        if (text)
            *text = out.str();
    }
    // The live list's entry of name.
    ManifestEntry live(const std::string& name) {
        std::vector<ManifestEntry> entries;
        ListEnvelope envelope;
        EXPECT_TRUE(readManifestJson(readFile(manifestPath(tree(), "release")), entries, envelope));
        for (const ManifestEntry& entry : entries)
            if (entry.filename == name)
                return entry;
        ADD_FAILURE() << name << " is not listed";
        return {};
    }
    fs::path deltaPath(const ManifestEntry& entry, const DeltaRef& delta) const {
        return tree() / storedDeltaName(entry.md5, delta.base, entry.sha256);
    }
    fs::path release() const { return folder_.path() / "release"; }
    fs::path tree() const { return folder_.path() / "tree"; }

    testing_support::TempFolder folder_;
};

// Five releases; the fifth's large file gets deltas from its versions in the three before
// it, one per distinct version, each making the file from that version; a small file, and a
// large one whose every version is new random bytes (no delta is smaller), get none.
TEST_F(DeltasTest, FromEachDistinctVersionOfTheLastReleasesThatIsWorthIt) {
    const std::string v0 = randomBytes(5 * kMiB, 1);
    const std::string v1 = edited(v0, kMiB), v3 = edited(v1, 2 * kMiB), v4 = edited(v3, 3 * kMiB);
    const std::vector<std::string> versions = {v0, v1, v1, v3, v4};
    for (std::size_t i = 0; i < versions.size(); ++i) {
        std::vector<std::pair<std::string, std::string>> files = {
            {"big.bin", versions[i]}, {"small.txt", "small " + std::to_string(i)}};
        if (i >= 3)
            files.emplace_back("noise.bin", randomBytes(4 * kMiB, 10 + static_cast<int>(i)));
        publishRelease("1." + std::to_string(i), files);
    }
    const ManifestEntry big = live("big.bin");
    ASSERT_EQ(big.deltas.size(), 2u);  // from v3 (1.3) and v1 (1.2 and 1.1); not from v0 (1.0)
    EXPECT_EQ(big.deltas[0].base, net::sha256Hex(v3));
    EXPECT_EQ(big.deltas[1].base, net::sha256Hex(v1));
    for (const DeltaRef& delta : big.deltas) {
        const std::string& base = delta.base == net::sha256Hex(v3) ? v3 : v1;
        const std::string bytes = readFile(deltaPath(big, delta));
        EXPECT_EQ(bytes.size(), delta.size);
        EXPECT_EQ(net::sha256Hex(bytes), delta.sha256);
        EXPECT_EQ(delta.baseSize, base.size());
        EXPECT_LT(delta.size, 4096u);
        EXPECT_TRUE(deltaMakes(base, bytes, v4.size(), net::sha256Hex(v4)));
        EXPECT_EQ(delta.url,
                  "https://files.example/" + storedDeltaName(big.md5, delta.base, big.sha256));
    }
    EXPECT_TRUE(live("small.txt").deltas.empty());
    EXPECT_TRUE(live("noise.bin").deltas.empty());

    // The dry run tells the way of the live release's holders, and of those of the others.
    std::string text;
    publishRelease("1.5",
                   {{"big.bin", edited(v4, 4 * kMiB)},
                    {"small.txt", "small 5"},
                    {"noise.bin", randomBytes(4 * kMiB, 20)}},
                   3, true, &text);
    EXPECT_NE(text.find("  change  big.bin (delta from 1.4: "), std::string::npos) << text;
    EXPECT_NE(text.find("; holders of 1.3: delta "), std::string::npos) << text;
    EXPECT_NE(text.find("; holders of 1.2: delta "), std::string::npos) << text;
    EXPECT_NE(text.find("  change  noise.bin (chunk patch from 1.4: "), std::string::npos) << text;
    EXPECT_NE(text.find("  change  small.txt (whole: 7 B)"), std::string::npos) << text;

    publishRelease("1.5", {{"big.bin", edited(v4, 4 * kMiB)}}, 0);
    EXPECT_TRUE(live("big.bin").deltas.empty());
}

// A delta is content: a damaged one is made again by the next publish naming it, verify names
// a bad one, and prune keeps those a list names and removes the others with their lists.
TEST_F(DeltasTest, LiveVerifiedAndPrunedWithTheContent) {
    const std::string v0 = randomBytes(5 * kMiB, 2);
    const std::string v1 = edited(v0, kMiB);
    publishRelease("1.0", {{"big.bin", v0}});
    publishRelease("1.1", {{"big.bin", v1}});
    const ManifestEntry big = live("big.bin");
    ASSERT_EQ(big.deltas.size(), 1u);
    const fs::path stored = deltaPath(big, big.deltas[0]);
    const std::string good = readFile(stored);

    writeFile(stored, good.substr(0, good.size() - 1) + "x");
    TreeCheck check;
    Failure failure;
    ASSERT_TRUE(checkTree(tree(), {}, 2, nullptr, check, failure)) << failure.message;
    // Named by the live list and by its copy in the history.
    ASSERT_FALSE(check.faults.empty());
    for (const TreeFault& fault : check.faults)
        EXPECT_EQ(fault.path, storedDeltaName(big.md5, big.deltas[0].base, big.sha256));

    publishRelease("1.1b", {{"big.bin", v1}});
    EXPECT_EQ(readFile(stored), good);
    check = {};
    ASSERT_TRUE(checkTree(tree(), {}, 2, nullptr, check, failure)) << failure.message;
    EXPECT_TRUE(check.faults.empty());

    // Pushed with the content, before the lists that name it.
    std::vector<PushLayer> layers;
    ASSERT_TRUE(readPushLayers(tree(), layers, failure)) << failure.message;
    const std::string name = storedDeltaName(big.md5, big.deltas[0].base, big.sha256);
    ASSERT_FALSE(layers.empty());
    EXPECT_TRUE(std::any_of(layers[0].files.begin(), layers[0].files.end(),
                            [&](const PushFile& file) { return file.name == name; }));

    PublishOptions prune;
    prune.command = Command::Prune;
    prune.out = tree();
    prune.keep = 1;
    prune.graceSeconds = 0;
    std::ostringstream out;
    ASSERT_TRUE(runCommand(prune, out, nullptr, failure)) << failure.message;
    EXPECT_TRUE(fs::exists(stored));  // the live list names it
    publishRelease("2.0", {{"big.bin", randomBytes(5 * kMiB, 3)}}, 0);
    ASSERT_TRUE(runCommand(prune, out, nullptr, failure)) << failure.message;
    EXPECT_FALSE(fs::exists(stored));
}

}  // namespace
