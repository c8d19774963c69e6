// diff: what changes between two releases of a branch, and what a user holding the older one
// downloads to reach the newer, file by file: a delta from the older version, a chunk patch
// (for a file with chunk indexes in both, its index and the chunks the older copy lacks), or
// the whole file.

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <system_error>
#include <vector>

#include "tools/publish/download_estimate.h"
#include "tools/publish/progress_line.h"
#include "tools/publish/publish_summary.h"
#include "tools/publish/published_tree.h"
#include "tools/publish/publisher.h"
#include "tools/publish/release_history.h"
#include "tools/publish/tree_access.h"

namespace publish {
namespace {

namespace fs = std::filesystem;

struct Release {
    std::string id;
    std::vector<ManifestEntry> entries;
};

// The release id's newest list in the history, or the live list when id is empty.
bool readRelease(const fs::path& tree, const PublishOptions& options, const std::string& id,
                 Release& release, Failure& failure) {
    // Receives the release id that readList finds in the list. Only the live list needs it, as the
    // caller does not know that id yet.
    ListEnvelope envelope;
    if (id.empty()) {
        const fs::path live = manifestPath(tree, options.branch, options.product);
        if (!readList(live, release.entries, envelope, failure))
            return false;
        release.id = envelope.releaseId;
        return true;
    }
    const HistoryEntry* found = nullptr;
    const std::vector<HistoryEntry> history =
        readHistory(historyFolder(tree, options.branch, options.product));
    // No break at the first match: the history is oldest first and may hold a release more than
    // once, so the last match is its newest list. found points into history, which must stay alive
    // until readList has used the path.
    for (const HistoryEntry& entry : history)
        if (entry.id == id)
            found = &entry;
    if (!found)
        return failure.set(ExitCode::BadRelease,
                           "branch " + options.branch + " has no release " + id);
    release.id = id;
    return readList(found->path, release.entries, envelope, failure);
}

// The release first published before id in the branch's history; empty when none.
std::string releaseBefore(const fs::path& tree, const PublishOptions& options,
                          const std::string& id) {
    // Keeps the first appearance of each id. A history of A, B, A, C gives A, B, C, so the release
    // before C is B, not the repeated A, and A has none before it.
    std::vector<std::string> ids;
    for (const HistoryEntry& entry :
         readHistory(historyFolder(tree, options.branch, options.product)))
        if (std::find(ids.begin(), ids.end(), entry.id) == ids.end())
            ids.push_back(entry.id);
    const auto at = std::find(ids.begin(), ids.end(), id);
    // Both cases are ruled out before stepping back: an unknown id has no position, and the first
    // one has nothing in front of it.
    return at == ids.end() || at == ids.begin() ? std::string() : *(at - 1);
}

void jsonNames(rapidjson::Writer<rapidjson::StringBuffer>& writer, const char* name,
               const std::vector<std::string>& names) {
    writer.Key(name);
    writer.StartArray();
    for (const std::string& file : names)
        writer.String(file.c_str(), static_cast<rapidjson::SizeType>(file.size()));
    writer.EndArray();
}

}  // namespace

// Reads the newer release first, because the default for the older one depends on its id. Returns
// false with failure set when either list cannot be had; nothing is written to out before both are
// read.
bool diffReleases(const PublishOptions& options, std::ostream& out, Failure& failure) {
    fs::path tree;
    if (!openPublishedTree(options.out, tree, failure))
        return false;
    Release after;
    if (!readRelease(tree, options, options.releaseId, after, failure))
        return false;
    std::string fromId = options.from;
    // Uses after.id rather than options.releaseId, which is empty when the live release was asked
    // for.
    if (fromId.empty())
        fromId = releaseBefore(tree, options, after.id);
    if (fromId.empty())
        return failure.set(ExitCode::BadRelease, "branch " + options.branch +
                                                     " has no release before " + after.id +
                                                     "; name one with --from");
    Release before;
    if (!readRelease(tree, options, fromId, before, failure))
        return false;
    const Changes changes = compareLists(before.entries, after.entries);
    // No source files are passed, as both releases are already published. A changed file whose
    // newer chunk index cannot be read from the tree is therefore estimated as a whole download,
    // unless a delta fits.
    const DownloadEstimate estimate = estimateDownload(tree, before.entries, after.entries, {});
    // Sums the full sizes of the files the user has to fetch, whatever way each one takes. A 10
    // MiB file reached by a 1 MiB delta adds 10 MiB here and 1 MiB to estimate.bytes.
    std::uint64_t whole = 0;
    for (const FileDownload& file : estimate.files)
        whole += file.size;
    const std::uint64_t download = estimate.bytes;
    // The JSON form is one object on one line and returns before the text form, so a program
    // reading the output never meets both.
    if (options.json) {
        rapidjson::StringBuffer buffer;
        rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
        writer.StartObject();
        writer.Key("command");
        writer.String("diff");
        writer.Key("branch");
        writer.String(options.branch.c_str());
        writer.Key("from");
        writer.String(before.id.c_str());
        writer.Key("to");
        writer.String(after.id.c_str());
        jsonNames(writer, "added", changes.added);
        jsonNames(writer, "changed", changes.changed);
        jsonNames(writer, "removed", changes.removed);
        writer.Key("bytes_changed");
        writer.Uint64(whole);
        writer.Key("bytes_download");
        writer.Uint64(download);
        writeDownloadsJson(writer, estimate.files, before.id);
        writer.EndObject();
        out << buffer.GetString() << "\n";
        return true;
    }
    out << "branch " << options.branch << ": release " << before.id << " to " << after.id << "\n";
    // The words are padded to six characters to line up the names. The pairs hold pointers into
    // changes, so the name lists are not copied.
    for (const auto& [word, names] :
         {std::pair{"add   ", &changes.added}, std::pair{"change", &changes.changed},
          std::pair{"remove", &changes.removed}})
        for (const std::string& name : *names) {
            out << "  " << word << "  " << name;
            // A name without an entry in the estimate is printed bare, with no download text. The
            // search is linear for each name, which needs no order shared between the two lists.
            for (const FileDownload& file : estimate.files)
                if (file.name == name)
                    out << " (" << downloadText(file, before.id) << ")";
            out << "\n";
        }
    // The counts come from comparing the lists, the byte totals from the estimate.
    out << changes.added.size() << " added, " << changes.changed.size() << " changed, "
        << changes.removed.size() << " removed; " << byteText(whole)
        << " of new or changed files, of which a user holding " << before.id << " downloads "
        << byteText(download) << "\n";
    return true;
}

}  // namespace publish
