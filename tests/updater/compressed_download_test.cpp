// Whole downloads of content the publisher also stored compressed: the frame is fetched and
// decompressed while it streams, checked as the plain file would be, and the plain copy stays
// for updaters that do not read the list's "zstd" member.

#include <gtest/gtest.h>
#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>
#include <zstd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <random>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "net/sha256.h"
#include "tests/support/file_text.h"
#include "tests/support/log_capture.h"
#include "tests/support/random_bytes.h"
#include "tests/updater/release_fixture.h"
#include "tests/updater/run_driver.h"
#include "updater/tasks/install_path.h"
#include "updater/tasks/version_check_tasks.h"

namespace {

namespace fs = std::filesystem;
using testing_support::Fault;
using testing_support::readFile;
using testing_support::writeFile;

// Text of seeded words: it shrinks to about a third, as program data and text do.
std::string compressibleText(std::size_t size, unsigned seed) {
    static const char* const words[] = {"brume",  "well",  "update", "mirror", "chunk", "release",
                                        "player", "frame", "window", "list",   "file",  "check"};
    std::mt19937 random(seed);
    std::string text;
    while (text.size() < size) {
        text += words[random() % 12];
        text += random() % 9 == 0 ? '\n' : ' ';
        text += std::to_string(random() % 1000);
    }
    text.resize(size);
    return text;
}

std::string zstdFrame(const std::string& content, int level = 3) {
    std::string frame(ZSTD_compressBound(content.size()), '\0');
    const std::size_t size =
        ZSTD_compress(frame.data(), frame.size(), content.data(), content.size(), level);
    frame.resize(ZSTD_isError(size) ? 0 : size);
    return frame;
}

// The service's lines are read on a thread of their own, so those of a run's last requests may
// come just after it ends: they are counted once no line has come for a moment.
std::uint64_t countOutput(testing_support::DevService& service, const std::string& text) {
    std::vector<std::string> lines = service.output();
    for (;;) {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        std::vector<std::string> now = service.output();
        if (now.size() == lines.size())
            break;
        lines = std::move(now);
    }
    std::uint64_t count = 0;
    for (const auto& line : lines)
        count += line.find(text) != std::string::npos;
    return count;
}

class CompressedDownload : public ::testing::Test {
protected:
    CompressedDownload()
        : content(compressibleText(1024 * 1024 + 7, 3)),
          install(fixture.scratch() / "install"),
          plainPath("/files/" + md5Of(content).substr(0, 2) + "/" + md5Of(content)),
          framePath(plainPath + ".zst") {}

    void SetUp() override {
        ASSERT_TRUE(fixture.started());
        ASSERT_TRUE(fixture.publish({{"data/text.txt", {content}}}));
        ASSERT_TRUE(fs::exists(fixture.tree() / framePath.substr(1)));
    }

    updater::UpdaterSettings settings() {
        updater::UpdaterSettings settings;
        settings.serviceBaseUrl = fixture.mirror(0).url();
        settings.fallbackServerUrl = fixture.mirror(0).url();
        settings.retryPause = std::chrono::milliseconds(20);
        return settings;
    }

    fs::path listPath() const {
        const std::string product = updater::tasks::productForBranch(fixture.product(), "release");
        return fixture.tree() / "updater" / "check_update" / product / "release.json";
    }

    // The published list's "files", each entry changed by edit, written again as the live
    // list (signed).
    void rewriteList(const std::function<void(rapidjson::Value&, rapidjson::Document&)>& edit) {
        rapidjson::Document list;
        list.Parse(readFile(listPath()).c_str());
        ASSERT_TRUE(list.IsObject());
        rapidjson::Value& files = list["response"]["files"];
        for (rapidjson::Value& entry : files.GetArray())
            edit(entry, list);
        rapidjson::StringBuffer text;
        rapidjson::Writer<rapidjson::StringBuffer> writer(text);
        files.Accept(writer);
        fixture.writeFileList(text.GetString());
    }

    // Serves frame as the content's compressed copy, listed with its size.
    void serveFrame(const std::string& frame) {
        writeFile(fixture.tree() / framePath.substr(1), frame);
        rewriteList([&](rapidjson::Value& entry, rapidjson::Document&) {
            entry["zstd"]["size"].SetUint64(frame.size());
        });
    }

    bool run() {
        RunDriver driver(settings(), install);
        driver.start();
        if (!driver.waitForEnd())
            return false;
        EXPECT_EQ(driver.error(), "");
        return driver.error().empty();
    }

    std::uint64_t sent(const std::string& path, std::size_t bodies) {
        std::uint64_t bytes = 0;
        EXPECT_TRUE(fixture.mirror(0).waitForBytesSent(path, bodies, bytes));
        return bytes;
    }

    ReleaseFixture fixture;
    const std::string content;
    const fs::path install;
    const std::string plainPath;
    const std::string framePath;
};

// A first install fetches the compressed copy only, and the file is the plain content.
TEST_F(CompressedDownload, AFirstInstallFetchesTheFrame) {
    ASSERT_TRUE(run());
    EXPECT_EQ(readFile(install / "data" / "text.txt"), content);
    const std::uint64_t frame = fs::file_size(fixture.tree() / framePath.substr(1));
    EXPECT_LT(frame, content.size() / 2);
    EXPECT_EQ(sent(framePath, 1), frame);
    EXPECT_EQ(countOutput(fixture.mirror(0), "GET " + plainPath + " "), 0u);
}

// A first install of compressible files of several kinds sends no more than what zstd's
// default level would make of them; what does not shrink is sent as it is.
TEST_F(CompressedDownload, AFirstInstallSendsLessThanTheDefaultLevelMakes) {
    std::string table;
    for (std::uint32_t row = 0; table.size() < 512 * 1024; ++row) {
        const std::uint32_t record[] = {row, row * 2654435761u, row % 97, 0x1000 + (row & 0xff)};
        table.append(reinterpret_cast<const char*>(record), sizeof record);
    }
    const std::map<std::string, ReleaseFile> files = {
        {"data/text.txt", {content}},
        {"data/table.bin", {table}},
        {"data/noise.bin", {testing_support::randomBytes(256 * 1024, 9)}},
    };
    ASSERT_TRUE(fixture.publish(files));
    ASSERT_TRUE(run());
    std::uint64_t size = 0, defaultLevel = 0, sentTotal = 0;
    for (const auto& [name, file] : files) {
        EXPECT_EQ(readFile(install / name), file.content) << name;
        const std::string plain =
            "/files/" + md5Of(file.content).substr(0, 2) + "/" + md5Of(file.content);
        const bool framed = fs::exists(fixture.tree() / (plain.substr(1) + ".zst"));
        sentTotal += sent(framed ? plain + ".zst" : plain, 1);
        size += file.content.size();
        defaultLevel += std::min(file.content.size(), zstdFrame(file.content).size());
    }
    EXPECT_LE(sentTotal, defaultLevel);
    EXPECT_LT(sentTotal, size / 2);
}

// A list without the member, as an updater built before it reads any list: the plain copy
// is there and is the content.
TEST_F(CompressedDownload, AListWithoutTheMemberFetchesThePlainCopy) {
    rewriteList([](rapidjson::Value& entry, rapidjson::Document&) { entry.RemoveMember("zstd"); });
    ASSERT_TRUE(run());
    EXPECT_EQ(readFile(install / "data" / "text.txt"), content);
    EXPECT_EQ(sent(plainPath, 1), content.size());
    EXPECT_EQ(countOutput(fixture.mirror(0), "GET " + framePath), 0u);
}

// A stream cut short fails its attempt like a short body; the next one fetches the frame
// again from its start (a frame cannot be continued from its middle, and the rest of the
// plain file would cost more than the whole frame here).
TEST_F(CompressedDownload, ATruncatedFrameIsFetchedAgain) {
    const std::uint64_t frame = fs::file_size(fixture.tree() / framePath.substr(1));
    ASSERT_TRUE(fixture.mirror(0).setFaults({Fault(framePath).truncated(frame / 2).times(1)}));
    ASSERT_TRUE(run());
    EXPECT_EQ(readFile(install / "data" / "text.txt"), content);
    EXPECT_EQ(countOutput(fixture.mirror(0), "GET " + framePath + " 200"), 2u);
    EXPECT_EQ(countOutput(fixture.mirror(0), "GET " + plainPath + " "), 0u);
}

// A beginning of the file left by an earlier attempt or run whose rest is fewer bytes than
// the frame is finished from the plain copy.
TEST_F(CompressedDownload, ANearlyWholeBeginningIsFinishedFromThePlainCopy) {
    const std::string kept = content.substr(0, content.size() - 1000);
    const fs::path partial =
        install / updater::tasks::resumableDownloadName(net::sha256Hex(content), "data/text.txt");
    writeFile(partial, kept);
    ASSERT_TRUE(run());
    EXPECT_EQ(readFile(install / "data" / "text.txt"), content);
    EXPECT_EQ(sent(plainPath, 1), 1000u);
    EXPECT_EQ(countOutput(fixture.mirror(0), "GET " + framePath), 0u);
}

// Frames that are not the content: each is refused (a bomb at the listed size, before more
// is written; other bytes by their SHA-256), and after three attempts the plain copy is
// fetched instead.
TEST_F(CompressedDownload, AFrameOfOtherContentFallsBackToThePlainCopy) {
    const struct {
        const char* name;
        std::string frame;
        const char* logged;
    } cases[] = {
        {"a bomb", zstdFrame(content + std::string(64 * 1024 * 1024, 'z')),
         "refused a file longer than"},
        {"other bytes", zstdFrame(compressibleText(content.size(), 4)),
         "is not the listed content"},
        {"not a frame", content.substr(0, 5000), "not a zstd frame"},
        {"two frames", zstdFrame(content.substr(0, 1000)) + zstdFrame(content.substr(1000)),
         "bytes after its frame"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_FALSE(c.frame.empty());
        ASSERT_LT(c.frame.size(), content.size());
        fs::remove_all(install);
        serveFrame(c.frame);
        testing_support::clearCapturedLog();
        const std::uint64_t framesBefore = countOutput(fixture.mirror(0), "GET " + framePath);
        const std::uint64_t plainBefore = countOutput(fixture.mirror(0), "GET " + plainPath + " ");
        ASSERT_TRUE(run());
        EXPECT_EQ(readFile(install / "data" / "text.txt"), content);
        EXPECT_TRUE(testing_support::logContains(c.logged));
        EXPECT_EQ(countOutput(fixture.mirror(0), "GET " + framePath) - framesBefore, 3u);
        EXPECT_EQ(countOutput(fixture.mirror(0), "GET " + plainPath + " ") - plainBefore, 1u);
    }
}

// A large file held in an older version is patched from its chunk pack: the chunks it lacks
// come compressed, by range of the pack; a pack that serves other bytes fails the patch, and
// the file is then downloaded whole. A list without the pack, or a pack index of other bytes,
// patches from the plain file.
TEST_F(CompressedDownload, APatchFetchesCompressedChunks) {
    const std::string old = compressibleText(6 * 1024 * 1024, 11);
    std::string fresh = old;
    for (std::size_t at = 1000000; at < fresh.size(); at += 2000000)
        fresh.replace(at, 3000, compressibleText(3000, static_cast<unsigned>(at)));
    const std::string md5 = md5Of(fresh);
    const std::string plain = "/files/" + md5.substr(0, 2) + "/" + md5;
    const std::string pack = "/files/" + md5.substr(0, 2) + "/" + net::sha256Hex(fresh) + ".pack";
    const fs::path target = install / "data" / "big.txt";
    const auto patchOver = [&](const std::vector<Fault>& faults) {
        writeFile(target, old);
        EXPECT_TRUE(fixture.mirror(0).setFaults(faults));
        EXPECT_TRUE(run());
        EXPECT_TRUE(readFile(target) == fresh);
    };
    ASSERT_TRUE(fixture.publish({{"data/big.txt", {fresh}}}));
    ASSERT_TRUE(fs::exists(fixture.tree() / pack.substr(1)));
    // Block sums would fetch edits this small by their blocks, from the plain file; whole
    // chunks come from the pack.
    rewriteList(
        [](rapidjson::Value& entry, rapidjson::Document&) { entry.RemoveMember("blocks"); });

    patchOver({});
    // A range for each edit, from the pack only.
    const std::uint64_t ranges = countOutput(fixture.mirror(0), "GET " + pack + " 206");
    EXPECT_EQ(ranges, 3u);
    const std::uint64_t packed = sent(pack, ranges);
    EXPECT_GT(packed, 3 * 3000u / 4);
    EXPECT_LT(packed, 3 * 256 * 1024u / 2);  // less than half the plain chunks could be
    EXPECT_EQ(countOutput(fixture.mirror(0), "GET " + plain + " "), 0u);

    // A pack that serves other bytes (the pack index passes first): the whole file instead.
    testing_support::clearCapturedLog();
    patchOver({Fault(pack).corrupted().after(1)});
    EXPECT_TRUE(testing_support::logContains("arrived wrong"));
    EXPECT_EQ(countOutput(fixture.mirror(0), "GET " + plain + ".zst 200"), 1u);
    // A pack index of other bytes: the chunks come from the plain file.
    patchOver({Fault(pack + "index").corrupted()});
    EXPECT_EQ(countOutput(fixture.mirror(0), "GET " + plain + " 206"), ranges);

    rewriteList(
        [](rapidjson::Value& entry, rapidjson::Document&) { entry.RemoveMember("chunk_pack"); });
    patchOver({});
    EXPECT_EQ(countOutput(fixture.mirror(0), "GET " + plain + " 206"), 2 * ranges);
    EXPECT_EQ(countOutput(fixture.mirror(0), "GET " + pack + " 206"), ranges + 1);
}

}  // namespace
