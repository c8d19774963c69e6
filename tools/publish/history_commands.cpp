// rollback, list-releases and prune: the commands over a tree's release history.

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <cctype>
#include <cstdint>
#include <optional>
#include <set>
#include <system_error>
#include <vector>

#include "tools/publish/list_signing.h"
#include "tools/publish/manifest_json.h"
#include "tools/publish/progress_line.h"
#include "tools/publish/published_tree.h"
#include "tools/publish/publisher.h"
#include "tools/publish/release_history.h"
#include "tools/publish/tree_access.h"

namespace publish {
namespace {

namespace fs = std::filesystem;

using JsonWriter = rapidjson::Writer<rapidjson::StringBuffer>;

// The length is passed along, so a text that holds a zero byte is written whole instead of ending
// there.
void jsonText(JsonWriter& writer, const std::string& text) {
    writer.String(text.c_str(), static_cast<rapidjson::SizeType>(text.size()));
}

// Shared gate of the three commands: it resolves the output folder and refuses one that holds no
// published tree. The error_code overload turns a path that cannot be examined into the same
// BadRelease refusal instead of an exception.
bool openTree(const PublishOptions& options, fs::path& tree, Failure& failure) {
    tree = resolveTree(options.out);
    std::error_code code;
    if (!fs::is_directory(tree, code) || !isPublishedTree(tree))
        return failure.set(ExitCode::BadRelease, tree.string() + " is not a published tree");
    return true;
}

// The release id of a live list; empty when it has none or cannot be read.
std::string liveReleaseId(const fs::path& list) {
    std::vector<ManifestEntry> entries;
    std::string id;
    Failure ignored;
    // The reason for a failed read is dropped on purpose: with an empty id, a rollback that names
    // its release can still replace a live list that is damaged or gone.
    return readList(list, entries, id, ignored) ? id : std::string();
}

// "beta%202" back to "beta 2".
std::string unescape(const std::string& text) {
    std::string plain;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // A '%' counts as an escape when two hex digits follow inside the text; otherwise it is
        // kept as it stands. In "a%20" the '%' is at 1 and 1 + 2 < 4, so it is decoded; in "a%2" 3
        // < 3 fails and the text comes back unchanged. The casts matter because isxdigit is
        // undefined for negative char values.
        if (text[i] == '%' && i + 2 < text.size() &&
            std::isxdigit(static_cast<unsigned char>(text[i + 1])) &&
            std::isxdigit(static_cast<unsigned char>(text[i + 2]))) {
            // "20" read in base 16 is 32, a space. The two digits are skipped here and the '%' by
            // the loop's own step.
            plain += static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16));
            i += 2;
        } else {
            plain += text[i];
        }
    }
    return plain;
}

// The live list that belongs to a history folder (history/<product>/<branch>).
fs::path liveListOf(const fs::path& tree, const fs::path& historyFolder) {
    return liveListsRoot(tree) / historyFolder.parent_path().filename() /
           (historyFolder.filename().string() + ".json");
}

// Makes text live as the branch's list at live, with its signature, signature first (see
// publishRelease); none removes a signature left from an earlier list.
bool putListLive(const fs::path& tree, const fs::path& live, const std::string& text,
                 const std::optional<std::string>& signature, Failure& failure) {
    if (signature && !replaceTreeFile(tree, signaturePath(live), *signature, failure))
        return false;
    if (!replaceTreeFile(tree, live, text, failure))
        return false;
    // With a signature the work is done by now. Without one, the old signature is removed after
    // the new list is in place; it was made over other bytes and would not match this text.
    return signature || removeTreeFile(signaturePath(live), failure);
}

}  // namespace

// Makes an earlier release live by replacing the branch's live list and its signature; stored
// content and the history are just read. The checks come before the first write, so a refused
// rollback leaves the live list as it was. The key is loaded first, so a bad key file ends the run
// before the tree is locked.
bool rollbackBranch(const PublishOptions& options, std::ostream& out, Failure& failure) {
    SigningKey key;
    if (!options.signingKey.empty() && !key.load(options.signingKey, failure))
        return false;
    fs::path tree;
    TreeLock lock;
    // A dry run writes nothing and therefore takes no lock. The lock object is declared at
    // function level so that it lives until the new list is in place.
    if (!openTree(options, tree, failure) ||
        (!options.dryRun && !lockTree(tree, options.noWait, lock, failure)))
        return false;
    const std::vector<HistoryEntry> history = readHistory(historyFolder(tree, options.branch));
    if (history.empty())
        return failure.set(ExitCode::BadRelease,
                           "branch " + options.branch + " has no history in " + tree.string());
    const fs::path live = manifestPath(tree, options.branch);
    const std::string liveId = liveReleaseId(live);
    // Points into history, which must stay unchanged while target is in use.
    const HistoryEntry* target = nullptr;
    if (!options.releaseId.empty()) {
        // The search does not stop at the first match: if an id occurs more than once, the last
        // entry with it wins. The search for the live release below works the same way.
        for (const HistoryEntry& entry : history)
            if (entry.id == options.releaseId)
                target = &entry;
        if (!target)
            return failure.set(ExitCode::BadRelease,
                               "branch " + options.branch + " has no release " + options.releaseId);
    } else {
        // The release published before the live one.
        const HistoryEntry* current = nullptr;
        for (const HistoryEntry& entry : history)
            if (entry.id == liveId)
                current = &entry;
        if (!current)
            return failure.set(ExitCode::BadRelease,
                               "the live list of branch " + options.branch +
                                   " is not in its history; name the release with --to");
        if (current == &history.front())
            return failure.set(ExitCode::BadRelease,
                               "branch " + options.branch + " has no release before " + liveId);
        // Relies on readHistory giving the oldest release first. With r1, r2, r3 and r3 live this
        // picks r2, and a second rollback picks r1; a third is refused by the check above, without
        // which the pointer would leave the vector.
        target = current - 1;
    }
    std::vector<ManifestEntry> entries;
    std::string id;
    std::string text;
    if (!readTextFile(target->path, text, failure))
        return false;
    if (!readManifestJson(text, entries, id))
        return failure.set(ExitCode::BadRelease, target->path.string() + " is not a file list");
    // Going live with a list whose files were pruned would send updaters to missing content, so
    // the entries are checked before anything is written. Removals are skipped, as they need no
    // stored file, and a file that cannot be examined counts as missing.
    for (const ManifestEntry& entry : entries) {
        std::error_code code;
        if (!entry.shouldBeRemoved && !fs::is_regular_file(tree / storedFileName(entry.md5), code))
            return failure.set(ExitCode::BadRelease, "release " + target->id +
                                                         " names content that is "
                                                         "no longer stored (" +
                                                         entry.filename + ")");
    }
    // Signed again, the earlier release is published anew: an updater that installed a later
    // list refuses one published before it. Without a key, the stored list goes back with its
    // stored signature, which only updaters that never installed a later list accept.
    std::optional<std::string> signature;
    if (key.loaded()) {
        // An empty string is put in place first so that signList has one to fill. It also replaces
        // text with the list it builds, and from here on text must not change, since the signature
        // covers its exact bytes.
        signature.emplace();
        if (!signList(key, entries, id, options.expiresInSeconds, text, *signature, failure))
            return false;
    } else if (std::string stored; fs::exists(signaturePath(target->path))) {
        if (!readTextFile(signaturePath(target->path), stored, failure))
            return false;
        // When the history holds no signature for the release, the optional stays empty and
        // putListLive clears the one beside the live list.
        signature = stored;
    }
    // A dry run gets this far, signing included, so it reports the same refusals as a real run up
    // to the point of writing.
    if (!options.dryRun && !putListLive(tree, live, text, signature, failure))
        return false;
    if (options.json) {
        rapidjson::StringBuffer buffer;
        JsonWriter writer(buffer);
        writer.StartObject();
        writer.Key("command");
        writer.String("rollback");
        writer.Key("dry_run");
        writer.Bool(options.dryRun);
        writer.Key("branch");
        jsonText(writer, options.branch);
        writer.Key("release_id");
        jsonText(writer, target->id);
        writer.Key("previous_release_id");
        // Empty when the live list has no id or could not be read; the plain output says "unnamed"
        // instead.
        jsonText(writer, liveId);
        writer.EndObject();
        out << buffer.GetString() << "\n";
    } else {
        out << (options.dryRun ? "would make" : "made") << " release " << target->id
            << " of branch " << options.branch << " live (was "
            << (liveId.empty() ? "unnamed" : liveId) << ")\n";
    }
    return true;
}

// Reads without taking the lock, so it can run beside a publishing run. The live mark comes from
// comparing a history entry's id with the id in the branch's live list.
bool listReleases(const PublishOptions& options, std::ostream& out, Failure& failure) {
    fs::path tree;
    if (!openTree(options, tree, failure))
        return false;
    rapidjson::StringBuffer buffer;
    JsonWriter writer(buffer);
    // The array is opened and closed whatever the output form, so with JSON asked for and nothing
    // to list the output is [] and still parses.
    writer.StartArray();
    for (const fs::path& folder : historyFolders(historyRoot(tree))) {
        const std::string branch = unescape(folder.filename().string());
        if (!options.branch.empty() && branch != options.branch)
            continue;
        const std::string liveId = liveReleaseId(liveListOf(tree, folder));
        for (const HistoryEntry& entry : readHistory(folder)) {
            std::vector<ManifestEntry> entries;
            std::string id;
            Failure ignored;
            // The result is ignored so that a damaged list still gets its row, with counts from
            // whatever entries were read.
            readList(entry.path, entries, id, ignored);
            std::uint64_t bytes = 0, files = 0;  // the release's files, not its removals
            for (const ManifestEntry& file : entries) {
                // A size missing from the list counts as 0. Entries of 10 bytes, of unknown size
                // and a removal without a size give 2 files and 10 bytes.
                bytes += file.size.value_or(0);
                files += !file.shouldBeRemoved;
            }
            const bool isLive = entry.id == liveId;
            if (options.json) {
                writer.StartObject();
                writer.Key("branch");
                jsonText(writer, branch);
                writer.Key("number");
                writer.Uint(entry.number);
                writer.Key("release_id");
                jsonText(writer, entry.id);
                writer.Key("files");
                writer.Uint64(files);
                writer.Key("bytes");
                writer.Uint64(bytes);
                writer.Key("live");
                writer.Bool(isLive);
                writer.EndObject();
            } else {
                out << branch << "  " << entry.number << "  " << entry.id << "  " << files
                    << " files, " << byteText(bytes) << (isLive ? "  live" : "") << "\n";
            }
        }
    }
    writer.EndArray();
    if (options.json)
        out << buffer.GetString() << "\n";
    return true;
}

// Works in two passes: first it drops old history lists and gathers the names that the remaining
// lists use, then it sweeps files/ for content outside that set. Lists go before content, so a run
// that stops halfway leaves unused files for the next prune, not a history list whose content is
// gone.
bool pruneTree(const PublishOptions& options, std::ostream& out, Failure& failure) {
    fs::path tree;
    TreeLock lock;
    if (!openTree(options, tree, failure) ||
        (!options.dryRun && !lockTree(tree, options.noWait, lock, failure)))
        return false;
    std::error_code code;
    std::uint64_t listsRemoved = 0;
    std::vector<fs::path> kept;
    for (const fs::path& folder : historyFolders(historyRoot(tree))) {
        const std::string liveId = liveReleaseId(liveListOf(tree, folder));
        const std::vector<HistoryEntry> history = readHistory(folder);
        for (std::size_t i = 0; i < history.size(); ++i) {
            // Keeps the newest options.keep entries, plus the live release however old it is. With
            // 5 entries and keep 2, indexes 3 and 4 stay, since 3 + 2 >= 5. Written as a sum
            // because history.size() - keep would wrap around when keep is larger than the
            // history.
            if (i + options.keep >= history.size() || history[i].id == liveId) {
                kept.push_back(history[i].path);
                continue;
            }
            ++listsRemoved;
            // The list stays on disk but is not added to kept, so the sweep below counts its
            // content as unused and a dry run reports what a real run would remove.
            if (options.dryRun)
                continue;
            if (!fs::remove(history[i].path, code))
                return failure.set(ExitCode::Io, "cannot remove " + history[i].path.string() +
                                                     ": " + code.message());
            // The signature goes with its list, after it: no list is ever left without one.
            if (!removeTreeFile(signaturePath(history[i].path), failure))
                return false;
        }
    }
    // Content stays while any kept or live list names it.
    for (const fs::path& list : liveLists(liveListsRoot(tree)))
        kept.push_back(list);
    // Bare file names, not paths, because the sweep compares by file name. The live lists are read
    // as well as the history, which protects a live release that its history does not hold.
    std::set<std::string> named;
    for (const fs::path& list : kept) {
        std::vector<ManifestEntry> entries;
        std::string id;
        // Here a list that cannot be read must end the run: the files it names are unknown, and
        // going on would delete them as unused.
        if (!readList(list, entries, id, failure))
            return false;
        for (const ManifestEntry& entry : entries) {
            named.insert(entry.md5);
            // A chunk index is a file of its own under another name than its content, so it has to
            // be named separately or the sweep would take it.
            if (entry.chunks)
                named.insert(
                    fs::path(storedChunkIndexName(entry.md5, entry.sha256)).filename().string());
        }
    }
    std::uint64_t filesRemoved = 0, bytesRemoved = 0;
    for (fs::recursive_directory_iterator it(tree / "files", code), end; !code && it != end;
         it.increment(code)) {
        // Kept apart from code, which ends the loop: trouble with one file must not look like a
        // failed walk of the folder.
        std::error_code inner;
        // Folders are passed over, so one emptied by the sweep stays.
        if (!it->is_regular_file(inner) || named.count(it->path().filename().string()))
            continue;
        ++filesRemoved;
        bytesRemoved += it->file_size(inner);
        if (!options.dryRun && !fs::remove(it->path(), inner))
            return failure.set(ExitCode::Io,
                               "cannot remove " + it->path().string() + ": " + inner.message());
    }
    // An iterator that fails also becomes the end iterator, so this test is what tells a finished
    // walk from a broken one.
    if (code)
        return failure.set(ExitCode::Io,
                           "cannot list " + (tree / "files").string() + ": " + code.message());
    if (options.json) {
        rapidjson::StringBuffer buffer;
        JsonWriter writer(buffer);
        writer.StartObject();
        writer.Key("command");
        writer.String("prune");
        // When this is true, the counts below are what a real run would remove.
        writer.Key("dry_run");
        writer.Bool(options.dryRun);
        writer.Key("lists_removed");
        writer.Uint64(listsRemoved);
        writer.Key("files_removed");
        writer.Uint64(filesRemoved);
        writer.Key("bytes_removed");
        writer.Uint64(bytesRemoved);
        writer.EndObject();
        out << buffer.GetString() << "\n";
    } else {
        out << (options.dryRun ? "would remove " : "removed ") << listsRemoved << " lists and "
            << filesRemoved << " stored files (" << byteText(bytesRemoved) << ")\n";
    }
    return true;
}

}  // namespace publish
