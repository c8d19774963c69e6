// A file whose local copy is the version of an earlier release is patched by the delta the
// publisher made from that version; any delta that cannot be trusted falls to the chunk
// patch, and the file still ends right.

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "net/delta_limits.h"
#include "net/sha256.h"
#include "net/update_list_reader.h"
#include "tests/support/counting_listener.h"
#include "tests/support/file_text.h"
#include "tests/support/random_bytes.h"
#include "tests/updater/release_fixture.h"
#include "tools/publish/deltas.h"
#include "tools/publish/published_tree.h"
#include "updater/tasks/file_tasks.h"
#include "updater/updater_api.h"

namespace {

namespace fs = std::filesystem;
using testing_support::CountingListener;
using testing_support::Fault;
using testing_support::randomBytes;
using testing_support::readFile;
using testing_support::writeFile;

constexpr std::size_t kMiB = 1024 * 1024;

std::string edited(std::string bytes, std::size_t at, std::size_t count = 1) {
    for (std::size_t i = at; i < at + count; ++i)
        bytes[i] = static_cast<char>(bytes[i] ^ 0x55);
    return bytes;
}

// Two releases of big.bin published through the real publisher, the second with a delta
// from the first; the updater's check and download over a local copy.
class Deltas {
public:
    Deltas(std::string old, std::string now) : old_(std::move(old)), now_(std::move(now)) {}

    bool publish() {
        if (!fixture_.started() || !fixture_.publish({{"big.bin", {old_}}}) ||
            !fixture_.publish({{"big.bin", {now_}}}))
            return false;
        const auto list = net::readUpdateList(
            readFile(publish::manifestPath(fixture_.tree(), "release", fixture_.product())));
        if (!list || list->files.size() != 1)
            return false;
        entry = list->files[0];
        return entry.deltas.size() == 1;
    }

    // The delta's path on the mirror and in the tree.
    std::string deltaPath() const {
        return publish::storedDeltaName(md5Of(now_), net::sha256Hex(old_), net::sha256Hex(now_));
    }
    fs::path deltaFile() const { return fixture_.tree() / deltaPath(); }

    // The check and the download of big.bin over local, as a run does them; prepare, when
    // given, puts the local copy in place instead.
    bool download(const std::string& local, const std::function<void(const fs::path&)>& prepare) {
        const fs::path install = fixture_.scratch() / "install";
        if (prepare)
            prepare(install / "big.bin");
        else
            writeFile(install / "big.bin", local);
        updater::UpdaterSettings settings;
        settings.serviceBaseUrl = settings.fallbackServerUrl = fixture_.mirror(0).url();
        settings.retryPause = std::chrono::milliseconds(20);
        updater::UpdaterApi api(settings);
        updater::UpdateList list;
        list.files.push_back(entry);
        api.updateState.setUpdateList(list);
        std::vector<updater::states::FileJob> jobs;
        updater::tasks::CheckFilesTask check(
            &api, install,
            [&](std::vector<updater::states::FileJob> handed) { jobs = std::move(handed); });
        if (!check.execute() || jobs.size() != 1)
            return false;
        updater::tasks::SuperDownloadFileTask task(&api, std::move(jobs[0]), listener);
        const bool done = task.execute();
        result = readFile(install / "big.bin");
        return done;
    }

    // The statuses the mirror answered to requests whose path starts with prefix.
    std::vector<std::string> answers(const std::string& prefix) {
        std::vector<std::string> found;
        for (const std::string& line : fixture_.mirror(0).output())
            if (line.rfind("GET /" + prefix, 0) == 0)
                found.push_back(line.substr(line.rfind(' ') + 1));
        return found;
    }

    testing_support::DevService& mirror() { return fixture_.mirror(0); }
    const std::string& old() const { return old_; }
    const std::string& now() const { return now_; }

    updater::FileEntry entry;
    std::string result;
    std::shared_ptr<CountingListener> listener = std::make_shared<CountingListener>();

private:
    ReleaseFixture fixture_;
    const std::string old_;
    const std::string now_;
};

const std::string& oldVersion() {
    static const std::string bytes = randomBytes(6 * kMiB + 321, 11);
    return bytes;
}

// Forty small edits spread over the file: the delta is a few kilobytes, a chunk patch fetches
// every chunk they touch.
const std::string& newVersion() {
    static const std::string bytes = [] {
        std::string now = oldVersion();
        for (std::size_t at = 777; at + 64 < now.size(); at += now.size() / 40)
            now = edited(now, at, 64);
        return now;
    }();
    return bytes;
}

TEST(DeltaTest, TheOldVersionTakesItsDeltaAndNothingElse) {
    Deltas deltas(oldVersion(), newVersion());
    ASSERT_TRUE(deltas.publish());
    EXPECT_LT(deltas.entry.deltas[0].size, 64 * 1024u);
    ASSERT_TRUE(deltas.download(deltas.old(), {}));
    EXPECT_TRUE(deltas.result == deltas.now());
    EXPECT_EQ(deltas.answers(deltas.deltaPath()), std::vector<std::string>{"200"});
    EXPECT_TRUE(
        deltas.answers("files/" + md5Of(deltas.now()).substr(0, 2) + "/" + md5Of(deltas.now()))
            .empty());
    // What crossed the network is the delta alone.
    EXPECT_EQ(deltas.listener->bytes, deltas.entry.deltas[0].size);
}

// Each of these leaves the delta unused or refused; the chunk patch then builds the file.
TEST(DeltaTest, ADeltaThatCannotBeTrustedFallsToTheChunkPatch) {
    const std::string& old = oldVersion();
    const struct {
        const char* name;
        std::function<void(Deltas&)> change;
        bool deltaAsked;
        std::string local = oldVersion();
        std::function<void(const fs::path&)> prepare = {};
        const char* then = "206";  // how the file's own URL answered: by ranges
    } cases[] = {
        {"a delta that makes another file",
         [&](Deltas& d) {
             std::string other;
             ASSERT_TRUE(publish::encodeDelta(old, edited(d.now(), 5 * kMiB), other));
             writeFile(d.deltaFile(), other);
             d.entry.deltas[0].size = other.size();
         },
         true},
        {"a copy of the base's size but not its content", {}, false, edited(old, 3 * kMiB)},
        {"a delta cut off by the network",
         [](Deltas& d) {
             ASSERT_TRUE(d.mirror().setFaults({Fault("/" + d.deltaPath()).truncated(500)}));
         },
         true},
        {"a delta cut short in the tree",
         [](Deltas& d) {
             const std::string whole = readFile(d.deltaFile());
             writeFile(d.deltaFile(), whole.substr(0, whole.size() / 2));
             d.entry.deltas[0].size = whole.size() / 2;
         },
         true},
        {"a delta longer than listed", [](Deltas& d) { d.entry.deltas[0].size -= 1; }, true},
        {"a list without deltas", [](Deltas& d) { d.entry.deltas.clear(); }, false},
        {"a delta listed as large as the file",
         [](Deltas& d) { d.entry.deltas[0].size = *d.entry.size; }, false},
        {"a base beyond the size a delta may start from",
         [](Deltas& d) { d.entry.deltas[0].baseSize = net::kMaxDeltaFileSize + 1; }, false},
        {"the old copy a link to the base",
         {},
         false,
         {},
         [&](const fs::path& local) {
             writeFile(local.parent_path().parent_path() / "elsewhere", old);
             fs::create_directories(local.parent_path());
             fs::remove(local);
             fs::create_symlink(local.parent_path().parent_path() / "elsewhere", local);
         },
         "200"},  // not patched either: a link is replaced whole
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Deltas deltas(old, newVersion());
        ASSERT_TRUE(deltas.publish());
        if (c.change)
            c.change(deltas);
        ASSERT_TRUE(deltas.download(c.local, c.prepare));
        EXPECT_TRUE(deltas.result == deltas.now());
        EXPECT_EQ(!deltas.answers(deltas.deltaPath()).empty(), c.deltaAsked);
        // The chunk patch came next: ranges of the file, never the whole of it.
        const std::vector<std::string> file = deltas.answers(
            "files/" + md5Of(deltas.now()).substr(0, 2) + "/" + md5Of(deltas.now()) + " ");
        ASSERT_FALSE(file.empty());
        for (const std::string& answer : file)
            EXPECT_EQ(answer, c.then);
    }
}

}  // namespace
