// A file whose old copy is on disk is patched from it: only the chunks it lacks cross the
// network, and any failure still ends with the right file, downloaded whole.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "net/block_sums.h"
#include "net/chunk_index.h"
#include "net/curl_helper.h"
#include "net/file_chunks.h"
#include "net/sha256.h"
#include "net/updater_api_json.h"
#include "tests/support/counting_listener.h"
#include "tests/support/file_text.h"
#include "tests/support/log_capture.h"
#include "tests/support/random_bytes.h"
#include "tests/updater/release_fixture.h"
#include "tests/updater/tmpfs.h"
#include "updater/tasks/file_tasks.h"
#include "updater/tasks/install_path.h"
#include "updater/updater_api.h"

namespace {

namespace fs = std::filesystem;
using testing_support::CountingListener;
using testing_support::Fault;
using testing_support::randomBytes;
using testing_support::readFile;
using testing_support::writeFile;

constexpr std::size_t kMiB = 1024 * 1024;

std::string flipped(std::string bytes, std::size_t at, std::size_t count = 1) {
    for (std::size_t i = at; i < at + count; ++i)
        bytes[i] = static_cast<char>(bytes[i] ^ 0x55);
    return bytes;
}

// One release of big.bin (new content) with its chunk index, served by one mirror.
class Patch {
public:
    explicit Patch(const std::string& content) : content_(content) {
        install_ = fixture_.scratch() / "install";
    }

    // Publishes the content and an index; edit changes the index's bytes after it was made
    // (listed with the hash of what is served, unless listedSha256 says otherwise).
    bool publish(const std::function<void(net::ChunkIndex&)>& edit = {}) {
        if (!fixture_.started() || !fixture_.publish({{"big.bin", {content_}}}))
            return false;
        path_ = "/files/" + md5Of(content_).substr(0, 2) + "/" + md5Of(content_);
        net::ChunkIndexer indexer;
        indexer.update(reinterpret_cast<const unsigned char*>(content_.data()), content_.size());
        net::ChunkIndex index = indexer.finish();
        if (edit)
            edit(index);
        index_ = net::writeChunkIndex(index);
        writeFile(fixture_.tree() / "files" / "idx" / "big.idx", index_);
        return true;
    }

    // The entry as the list names it; without chunks when index is false.
    updater::FileEntry entry(bool index = true) {
        updater::FileEntry entry;
        entry.filename = "big.bin";
        entry.url = fixture_.mirror(0).url() + path_;
        entry.md5 = md5Of(content_);
        entry.sha256 = net::sha256Hex(content_);
        entry.size = content_.size();
        entry.shouldBeRemoved = entry.mayBeModified = entry.mayBeRemoved = false;
        if (index)
            entry.chunks = updater::ChunkIndexRef{fixture_.mirror(0).url() + indexPath,
                                                  net::sha256Hex(index_), index_.size()};
        return entry;
    }

    // The check and the download of big.bin over the old copy, as a run does them.
    bool download(const updater::FileEntry& entry, const std::string& old) {
        writeFile(install_ / "big.bin", old);
        updater::UpdaterSettings settings;
        settings.serviceBaseUrl = settings.fallbackServerUrl = fixture_.mirror(0).url();
        settings.retryPause = std::chrono::milliseconds(20);
        updater::UpdaterApi api(settings);
        updater::UpdateList list;
        list.files.push_back(entry);
        api.updateState.setUpdateList(list);
        std::vector<updater::states::FileJob> jobs;
        updater::tasks::CheckFilesTask check(
            &api, install_,
            [&](std::vector<updater::states::FileJob> handed) { jobs = std::move(handed); });
        if (!check.execute())
            return false;
        if (jobs.size() != 1 || !jobs[0].needsDownload)
            return false;
        updater::tasks::SuperDownloadFileTask task(&api, std::move(jobs[0]), listener);
        return task.execute();
    }

    std::string result() const { return readFile(install_ / "big.bin"); }

    // The entry as the publisher listed it, with its own chunk index and block sums.
    updater::FileEntry publishedEntry() {
        UpdaterAPIJson api(fixture_.mirror(0).url());
        updater::UpdateList list;
        EXPECT_TRUE(api.requestCheckVersionGetUpdateList(fixture_.mirror(0).url(),
                                                         fixture_.product(), "1", "release", list));
        for (const updater::FileEntry& entry : list.files)
            if (entry.filename == "big.bin")
                return entry;
        ADD_FAILURE() << "big.bin is not listed";
        return {};
    }

    // The path of a URL of the mirror's.
    std::string pathOf(const std::string& url) {
        return url.substr(fixture_.mirror(0).url().size());
    }

    // The mirror's answers for big.bin ("206", ...), and the body bytes it sent for it (or for
    // another path of the tree).
    std::uint64_t sent(std::vector<std::string>* answers = nullptr) { return sent(path_, answers); }
    std::uint64_t sent(const std::string& path, std::vector<std::string>* answers = nullptr) {
        // Each answer's status line is logged before its body leaves, so once a later
        // request's line is there, every answer of the download is listed.
        const std::string marker = "/files/end-" + std::to_string(++markers_);
        CURLHelper probe;
        probe.requestGET(fixture_.mirror(0).url() + marker);
        EXPECT_TRUE(fixture_.mirror(0).waitForOutput("GET " + marker + " 404"));
        std::size_t bodies = 0;
        for (const std::string& line : fixture_.mirror(0).output()) {
            if (line.rfind("GET " + path + " ", 0) != 0)
                continue;
            if (answers)
                answers->push_back(line.substr(4 + path.size() + 1));
            bodies += line.compare(line.size() - 3, 3, "416") != 0;
        }
        std::uint64_t bytes = 0;
        EXPECT_TRUE(fixture_.mirror(0).waitForBytesSent(path, bodies, bytes));
        return bytes;
    }

    std::uint64_t indexBytes() const { return index_.size(); }
    const fs::path& install() const { return install_; }
    const fs::path& tree() const { return fixture_.tree(); }
    testing_support::DevService& mirror() { return fixture_.mirror(0); }
    const std::string& path() const { return path_; }

    const std::string indexPath = "/files/idx/big.idx";
    std::shared_ptr<CountingListener> listener = std::make_shared<CountingListener>();

private:
    ReleaseFixture fixture_;
    const std::string content_;
    fs::path install_;
    std::string path_;
    std::string index_;
    int markers_ = 0;
};

const std::string& base() {
    static const std::string bytes = randomBytes(6 * kMiB + 4321, 1);
    return bytes;
}

// Old and new copies of one file: the result is the new file, and little is sent when little
// changed.
TEST(PatchTest, BuildsTheNewFileFromTheOldOneAndTheMissingChunks) {
    const std::string& b = base();
    const std::string extra = randomBytes(100 * 1024 + 7, 2);
    std::string corrupt = b;
    for (std::size_t at = 1000; at < corrupt.size(); at += 700 * 1024)
        corrupt = flipped(corrupt, at);
    const struct {
        const char* name;
        std::string old, now;
        std::uint64_t maxSent;       // body bytes of the file itself
        const char* answer = "206";  // each answer's: ranges, or the whole file in one
    } cases[] = {
        {"same but one byte", flipped(b, 3 * kMiB), b, kMiB},
        {"appended", b, b + extra, kMiB},
        {"prepended", b, extra + b, kMiB},
        {"edited in the middle", b, flipped(b, 3 * kMiB, 1000), kMiB},
        {"truncated", b, b.substr(0, 5 * kMiB), kMiB},
        // Ranges of every chunk would cost more than the whole file.
        {"completely different", randomBytes(b.size(), 3), b, b.size(), "200"},
        {"old longer than new",
         b.substr(0, 3 * kMiB) + randomBytes(2 * kMiB, 4) + b.substr(3 * kMiB), b, kMiB},
        {"old corrupt in many places", corrupt, b, b.size()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Patch patch(c.now);
        ASSERT_TRUE(patch.publish());
        ASSERT_TRUE(patch.download(patch.entry(), c.old));
        EXPECT_TRUE(patch.result() == c.now);
        std::vector<std::string> answers;
        const std::uint64_t sent = patch.sent(&answers);
        EXPECT_LE(sent, c.maxSent);
        for (const std::string& answer : answers)
            EXPECT_EQ(answer, c.answer);  // no fallback to the whole file
        // What the listener heard is what crossed the network: the index and the ranges.
        EXPECT_EQ(patch.listener->bytes, sent + patch.indexBytes());
    }
}

// A patch that cannot be trusted falls back to the whole file, which ends right.
TEST(PatchTest, FallsBackToTheWholeFileOnAnyMismatch) {
    const std::string& now = base();
    const std::string old = flipped(now, 3 * kMiB, 1000);
    const auto wrongChunk = [](net::ChunkIndex& index) {
        index.chunks.at(index.chunks.size() / 2).sha256[0] ^= 1;
    };
    const auto wrongSize = [](net::ChunkIndex& index) {
        index.chunks.back().length -= 1;
        index.fileSize -= 1;
    };
    // Every chunk checks against this index, but it describes the old copy, not the listed
    // file: only the digest of the whole result shows it.
    const auto ofTheOldCopy = [&old](net::ChunkIndex& index) {
        net::ChunkIndexer indexer;
        indexer.update(reinterpret_cast<const unsigned char*>(old.data()), old.size());
        index = indexer.finish();
    };
    const struct {
        const char* name;
        std::function<void(net::ChunkIndex&)> edit;
        std::function<void(updater::FileEntry&)> list;
        std::optional<Fault> fault;
        bool indexAsked = true;  // false: refused before it is fetched, whatever it holds
    } cases[] = {
        {"a chunk's hash wrong in the index", wrongChunk, {}, std::nullopt},
        {"an index of another size", wrongSize, {}, std::nullopt},
        {"an index of other content", ofTheOldCopy, {}, std::nullopt},
        {"the index not the listed one",
         {},
         [](updater::FileEntry& e) { e.chunks->sha256[0] ^= 1; },
         std::nullopt},
        {"no index there", {}, [](updater::FileEntry& e) { e.chunks->url += "x"; }, std::nullopt},
        {"an index listed too large",
         {},
         [](updater::FileEntry& e) { e.chunks->size = std::uint64_t{1} << 40; },
         std::nullopt,
         false},
        {"a range served wrong", {}, {}, Fault("/files/").corrupted().times(1)},
        {"a range of another place", {}, {}, Fault("/files/").rangeFromStart().times(1)},
        {"the server errs", {}, {}, Fault("/files/").withStatus(500).times(1)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Patch patch(now);
        ASSERT_TRUE(patch.publish(c.edit));
        updater::FileEntry entry = patch.entry();
        if (c.list)
            c.list(entry);
        if (c.fault) {
            Fault fault = *c.fault;
            fault.prefix = patch.path();
            ASSERT_TRUE(patch.mirror().setFaults({fault}));
        }
        ASSERT_TRUE(patch.download(entry, old));
        EXPECT_TRUE(patch.result() == now);
        std::vector<std::string> answers;
        patch.sent(&answers);
        ASSERT_FALSE(answers.empty());
        EXPECT_EQ(answers.back(), "200");  // the whole file, last
        bool indexAsked = false;
        for (const std::string& line : patch.mirror().output())
            indexAsked = indexAsked || line.rfind("GET " + patch.indexPath, 0) == 0;
        EXPECT_EQ(indexAsked, c.indexAsked);
    }
}

// A file of several spans and pieces, which both workers search and build together: chunks
// that moved are still found across the edges of the spans, and what the ranges bring after
// the first one is checked as strictly.
TEST(PatchTest, ALargeFileIsPatchedByBothWorkers) {
    static const std::string large = randomBytes(40 * kMiB + 123, 5);
    std::string edited = large;
    for (std::size_t at : {kMiB, 17 * kMiB, 32 * kMiB - 10, 35 * kMiB, 40 * kMiB})
        edited = flipped(edited, at, 100);
    const std::string firstMiBOnly = large.substr(0, kMiB) + randomBytes(large.size() - kMiB, 6);
    const struct {
        const char* name;
        std::string old;
        std::optional<Fault> fault;
        std::uint64_t maxSent;
        const char* lastAnswer;
        bool blockSums = false;  // the entry as published, with them
    } cases[] = {
        // Everything after the first MiB moved: a cut that fell out of step at the edges of
        // the spans would fetch the chunks there too.
        {"everything moved", large.substr(0, kMiB) + randomBytes(1000, 7) + large.substr(kMiB),
         std::nullopt, 128 * 1024, "206"},
        // The last span starts with new bytes: its first window finds nothing, a later one
        // finds what moved, and the cut goes on from the window before.
        {"moved behind new bytes",
         large.substr(0, 32 * kMiB) + randomBytes(2 * kMiB, 8) + large.substr(32 * kMiB),
         std::nullopt, 256 * 1024, "206"},
        {"edited in several pieces", edited, std::nullopt, kMiB, "206"},
        // Both workers rebuild chunks from blocks, each in its own pieces.
        {"edited in several pieces, with block sums", edited, std::nullopt, 64 * 1024, "206", true},
        {"all but its first MiB different", firstMiBOnly, std::nullopt, large.size(), "206"},
        {"completely different", randomBytes(large.size(), 6), std::nullopt, large.size(), "200"},
        {"a later range served wrong", firstMiBOnly, Fault().after(2).corrupted().times(1),
         4 * large.size(), "200"},
        {"a later range answered whole", firstMiBOnly, Fault().after(2).ignoringRange().times(1),
         4 * large.size(), "200"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Patch patch(large);
        ASSERT_TRUE(patch.publish());
        if (c.fault) {
            Fault fault = *c.fault;
            fault.prefix = patch.path();
            ASSERT_TRUE(patch.mirror().setFaults({fault}));
        }
        ASSERT_TRUE(patch.download(c.blockSums ? patch.publishedEntry() : patch.entry(), c.old));
        EXPECT_TRUE(patch.result() == large);
        std::vector<std::string> answers;
        EXPECT_LE(patch.sent(&answers), c.maxSent);
        ASSERT_FALSE(answers.empty());
        EXPECT_EQ(answers.back(), c.lastAnswer);
    }
}

// A server that stops honouring ranges (from the first range, or after some) answers with
// the whole file: the patch ends at once, nothing of that answer written, and the file is
// fetched whole once. The refused answer costs only what was in flight when it was cut.
TEST(PatchTest, AServerThatStopsHonouringRangesSendsTheWholeFileOnce) {
    const std::string& now = base();
    for (const int honoured : {0, 1, 3}) {
        SCOPED_TRACE(honoured);
        Patch patch(now);
        ASSERT_TRUE(patch.publish());
        ASSERT_TRUE(
            patch.mirror().setFaults({Fault(patch.path()).after(honoured).ignoringRange()}));
        testing_support::clearCapturedLog();
        // Chunks changed all along the file: many ranges.
        std::string old = now;
        for (std::size_t at = 100000; at < now.size(); at += 700000)
            old = flipped(old, at, 100);
        ASSERT_TRUE(patch.download(patch.entry(), old));
        EXPECT_TRUE(patch.result() == now);
        EXPECT_TRUE(testing_support::logContains(
            "the server sent the whole file, not the range asked for: refused"));
        std::vector<std::string> answers;
        patch.sent(&answers);
        // What left for a refused answer before it was cut depends on the sockets' buffers
        // and the load; but only one answer carried the whole file.
        int wholeBodies = 0;
        const std::string suffix = " bytes for " + patch.path();
        for (const std::string& line : patch.mirror().output())
            if (line.rfind("sent ", 0) == 0 && line.size() > suffix.size() &&
                line.compare(line.size() - suffix.size(), suffix.size(), suffix) == 0)
                wholeBodies += std::stoull(line.substr(5)) >= now.size();
        EXPECT_EQ(wholeBodies, 1);
        ASSERT_GE(answers.size(), 2u);
        EXPECT_EQ(answers.back(), "200");
        // One refused whole answer per worker at most, then the whole file once.
        const auto wholes = std::count(answers.begin(), answers.end(), "200");
        EXPECT_LE(wholes, 3);
        EXPECT_LE(static_cast<int>(answers.size()) - wholes, honoured);
    }
}

// A disk that fills while the patch builds the new file: the patch ends, its file goes, and
// no whole download starts into a disk without room for it; the old copy stays.
TEST(PatchTest, ADiskThatFillsMidPatchStartsNoDownload) {
    const std::string& now = base();
    Patch patch(now);
    ASSERT_TRUE(patch.publish());
    // The old copy (6 MiB) fits, the new one beside it does not.
    Tmpfs disk(patch.install(), "size=9m");
    if (!disk.mounted())
        GTEST_SKIP() << "cannot mount a tmpfs here: " << disk.error();
    testing_support::clearCapturedLog();
    const std::string old = flipped(now, 3 * kMiB, 1000);
    ASSERT_TRUE(patch.download(patch.entry(), old));
    EXPECT_TRUE(patch.result() == old);
    EXPECT_TRUE(testing_support::logContains("Not enough disk space: "));
    std::vector<std::string> answers;
    EXPECT_LE(patch.sent(&answers), kMiB);
    for (const std::string& answer : answers)
        EXPECT_EQ(answer, "206");
    for (const auto& item : fs::directory_iterator(patch.install()))
        EXPECT_NE(item.path().extension(), ".download") << item.path();
}

// A run killed while it fetched the whole file after a failed patch: the next run resumes
// that download (the old copy is there, but no patch starts the file anew), asking only for
// the rest.
TEST(PatchTest, AKilledFallbackIsResumedByTheNextRun) {
    const std::string& now = base();
    Patch patch(now);
    ASSERT_TRUE(patch.publish());
    const fs::path partial =
        patch.install() / updater::tasks::resumableDownloadName(net::sha256Hex(now), "big.bin");
    const std::size_t kept = 4 * kMiB + 17;
    writeFile(partial, now.substr(0, kept));
    ASSERT_TRUE(patch.download(patch.entry(), flipped(now, 3 * kMiB, 1000)));
    EXPECT_TRUE(patch.result() == now);
    EXPECT_FALSE(fs::exists(partial));
    std::vector<std::string> answers;
    EXPECT_EQ(patch.sent(&answers), now.size() - kept);
    EXPECT_EQ(answers, std::vector<std::string>{"206"});
    for (const std::string& line : patch.mirror().output())
        EXPECT_EQ(line.find(patch.indexPath), std::string::npos) << line;
}

// A run killed mid-patch leaves the old copy and a partial temporary file under a name of
// its own, never the whole download's: the next run deletes it, patches again and ends with
// the right file, and nothing left behind.
TEST(PatchTest, TheRunAfterAKilledPatchEndsRight) {
    const std::string& now = base();
    Patch patch(now);
    ASSERT_TRUE(patch.publish());
    fs::create_directories(patch.install());
    const fs::path partial = patch.install() / updater::tasks::makeTemporaryDownloadName();
    writeFile(partial, now.substr(0, 2 * kMiB) + "half a chunk");
    ASSERT_TRUE(patch.download(patch.entry(), flipped(now, 3 * kMiB, 1000)));
    EXPECT_TRUE(patch.result() == now);
    EXPECT_FALSE(fs::exists(partial));
    std::vector<std::string> answers;
    EXPECT_LE(patch.sent(&answers), kMiB);
    for (const std::string& answer : answers)
        EXPECT_EQ(answer, "206");
}

// Without a chunk index, or for a file too small to patch, the download is today's: one
// request for the whole file.
TEST(PatchTest, WithoutAnIndexTheWholeFileIsDownloadedAsBefore) {
    const std::string& big = base();
    const std::string small = big.substr(0, 4 * kMiB - 1);
    for (const std::string* now : {&big, &small}) {
        Patch patch(*now);
        ASSERT_TRUE(patch.publish());
        ASSERT_TRUE(patch.download(patch.entry(now == &small), flipped(*now, kMiB)));
        EXPECT_TRUE(patch.result() == *now);
        std::vector<std::string> answers;
        EXPECT_EQ(patch.sent(&answers), now->size());
        EXPECT_EQ(answers, std::vector<std::string>{"200"});
        for (const std::string& line : patch.mirror().output())
            EXPECT_EQ(line.find(patch.indexPath), std::string::npos) << line;
    }
}

// Small edits cost about their size where the publisher's block sums are listed: the chunks
// they touch are rebuilt from the blocks the old copy still holds, wherever an insertion or a
// deletion moved them, and only the other blocks are fetched.
TEST(PatchTest, SmallEditsFetchAboutTheirSizeWithBlockSums) {
    const std::string& now = base();
    std::string scattered = now;
    for (std::size_t at = 100000; at + 4096 < now.size(); at += 600000)
        scattered = flipped(scattered, at, 4096);  // 11 edits of 4 KiB, each in chunks of its own
    const struct {
        const char* name;
        std::string old;
        std::uint64_t maxSent;  // of the file; a chunk alone is at least 16 KiB
        std::uint64_t maxSums;
    } cases[] = {
        {"scattered edits of 4 KiB", scattered, 11 * 12 * 1024, 48 * 1024},
        {"bytes inserted into the old copy",
         now.substr(0, 3 * kMiB) + randomBytes(3001, 8) + now.substr(3 * kMiB), 8 * 1024, 8 * 1024},
        {"bytes deleted from the old copy", now.substr(0, 3 * kMiB) + now.substr(3 * kMiB + 5000),
         12 * 1024, 8 * 1024},
        {"the last 100 bytes changed", flipped(now, now.size() - 100, 100), 4 * 1024, 8 * 1024},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Patch patch(now);
        ASSERT_TRUE(patch.publish());
        const updater::FileEntry entry = patch.publishedEntry();
        ASSERT_TRUE(entry.chunks && entry.blocks);
        ASSERT_TRUE(patch.download(entry, c.old));
        EXPECT_TRUE(patch.result() == now);
        std::vector<std::string> answers, sumAnswers;
        const std::uint64_t sent = patch.sent(&answers);
        const std::uint64_t sums = patch.sent(patch.pathOf(entry.blocks->url), &sumAnswers);
        EXPECT_LE(sent, c.maxSent);
        EXPECT_LE(sums, c.maxSums);
        EXPECT_FALSE(sumAnswers.empty());
        for (const std::string& answer : answers)
            EXPECT_EQ(answer, "206");
        for (const std::string& answer : sumAnswers)
            EXPECT_EQ(answer, "206");
        EXPECT_EQ(patch.listener->bytes, sent + sums + entry.chunks->size);
    }
}

// Block sums only say where to look: sums that are wrong, missing or of another size, and
// blocks that arrive wrong, never reach the file. A chunk that its blocks did not rebuild
// right is fetched whole; one that still arrives wrong ends the patch, and the whole file
// comes instead.
TEST(PatchTest, BlockSumsAndBlocksThatCannotBeTrustedStillEndRight) {
    const std::string& now = base();
    std::string old = now;
    for (std::size_t at : {kMiB, 3 * kMiB, 5 * kMiB})
        old = flipped(old, at, 3000);
    // Sums that name the old copy's own bytes at the new chunks' places: every block is found,
    // and the chunks built from them are the old ones.
    const auto sumsOfTheOldCopy = [&old](Patch& patch, const updater::FileEntry& entry) {
        net::ChunkIndex index;
        ASSERT_TRUE(net::readChunkIndex(
            readFile(patch.tree() / patch.pathOf(entry.chunks->url).substr(1)), index));
        std::string sums = net::blockSumsHeader();
        for (const net::FileChunk& chunk : index.chunks)
            net::appendBlockSums(reinterpret_cast<const unsigned char*>(old.data()) + chunk.offset,
                                 chunk.length, sums);
        writeFile(patch.tree() / patch.pathOf(entry.blocks->url).substr(1), sums);
    };
    const struct {
        const char* name;
        std::function<void(Patch&, const updater::FileEntry&)> tree;
        std::function<void(updater::FileEntry&)> list;
        std::optional<Fault> fault;  // on the file
        std::optional<Fault> sumsFault;
        const char* logged;
        const char* lastAnswer;
        bool givenUp = false;  // the sums are asked for once at most
    } cases[] = {
        {"sums of the old copy",
         sumsOfTheOldCopy,
         {},
         {},
         {},
         "was not rebuilt from its blocks",
         "206"},
        {"sums listed at another size",
         {},
         [](updater::FileEntry& e) { e.blocks->size += net::kBlockRecordBytes; },
         {},
         {},
         "listed at another size",
         "206"},
        {"no sums there",
         {},
         [](updater::FileEntry& e) { e.blocks->url += "x"; },
         {},
         {},
         "could not be fetched: its chunks are fetched whole",
         "206",
         true},
        {"sums answered whole",
         {},
         {},
         {},
         Fault().ignoringRange(),
         "could not be fetched: its chunks are fetched whole",
         "206",
         true},
        {"a block served wrong once",
         {},
         {},
         Fault().corrupted().times(1),
         {},
         "was not rebuilt from its blocks",
         "206"},
        {"a block served wrong twice",
         {},
         {},
         Fault().corrupted().times(2),
         {},
         "arrived wrong",
         "200"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Patch patch(now);
        ASSERT_TRUE(patch.publish());
        updater::FileEntry entry = patch.publishedEntry();
        ASSERT_TRUE(entry.blocks);
        if (c.tree)
            c.tree(patch, entry);
        if (c.list)
            c.list(entry);
        std::vector<Fault> faults;
        if (c.fault) {
            faults.push_back(*c.fault);
            faults.back().prefix = patch.path();
        }
        if (c.sumsFault) {
            faults.push_back(*c.sumsFault);
            faults.back().prefix = patch.pathOf(entry.blocks->url);
        }
        ASSERT_TRUE(patch.mirror().setFaults(faults));
        testing_support::clearCapturedLog();
        ASSERT_TRUE(patch.download(entry, old));
        EXPECT_TRUE(patch.result() == now);
        EXPECT_TRUE(testing_support::logContains(c.logged));
        std::vector<std::string> answers, sumAnswers;
        patch.sent(&answers);
        patch.sent(patch.pathOf(entry.blocks->url), &sumAnswers);
        ASSERT_FALSE(answers.empty());
        EXPECT_EQ(answers.back(), c.lastAnswer);
        if (c.givenUp) {
            EXPECT_LE(sumAnswers.size(), 1u);
        }
    }
}

}  // namespace
