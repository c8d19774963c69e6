// rollback, list-releases and prune: the commands over a tree's release history.

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdint>
#include <ctime>
#include <map>
#include <optional>
#include <set>
#include <system_error>
#include <vector>

#include "tools/publish/keys_document.h"
#include "tools/publish/list_signing.h"
#include "tools/publish/list_versions.h"
#include "tools/publish/manifest_json.h"
#include "tools/publish/progress_line.h"
#include "tools/publish/published_tree.h"
#include "tools/publish/publisher.h"
#include "tools/publish/release_history.h"
#include "tools/publish/rollout.h"
#include "tools/publish/signing_guard.h"
#include "tools/publish/tree_access.h"
#include "tools/publish/unnamed_content.h"

namespace publish {
namespace {

namespace fs = std::filesystem;

using JsonWriter = rapidjson::Writer<rapidjson::StringBuffer>;

// The length is passed along, so a text that holds a zero byte is written whole instead of ending
// there.
void jsonText(JsonWriter& writer, const std::string& text) {
    writer.String(text.c_str(), static_cast<rapidjson::SizeType>(text.size()));
}

// The envelope of a live list; empty when it cannot be read.
ListEnvelope liveEnvelope(const fs::path& list) {
    std::vector<ManifestEntry> entries;
    ListEnvelope envelope;
    Failure ignored;
    return readList(list, entries, envelope, ignored) ? envelope : ListEnvelope{};
}

std::string liveReleaseId(const fs::path& list) {
    return liveEnvelope(list).releaseId;
}

// A resign adds a copy of a release to the history under the same id: the releases, in the
// order they were first published, are the history's distinct ids.
std::vector<std::string> releasesInOrder(const std::vector<HistoryEntry>& history) {
    std::vector<std::string> ids;
    std::set<std::string> seen;
    for (const HistoryEntry& entry : history)
        if (seen.insert(entry.id).second)
            ids.push_back(entry.id);
    return ids;
}

// The newest history copy of a release; nullptr when there is none.
const HistoryEntry* newestCopy(const std::vector<HistoryEntry>& history, const std::string& id) {
    const HistoryEntry* found = nullptr;
    for (const HistoryEntry& entry : history)
        if (entry.id == id)
            found = &entry;
    return found;
}

// The warning for a list signed by key (said on warnings and kept for --json), if any.
std::vector<std::string> keyWarnings(const fs::path& tree, const SigningKey& key,
                                     std::ostream* warnings) {
    std::vector<std::string> found;
    if (std::string warning = listKeyWarning(tree, key); !warning.empty()) {
        if (warnings)
            *warnings << "brumewell-publish: " << warning << "\n";
        found.push_back(std::move(warning));
    }
    return found;
}

void jsonTexts(JsonWriter& writer, const char* name, const std::vector<std::string>& texts) {
    writer.Key(name);
    writer.StartArray();
    for (const std::string& text : texts)
        jsonText(writer, text);
    writer.EndArray();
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

// The stored file names (files/<xx>/<name>) a list's entries need: content, chunk indexes, block
// sums, compressed copies and deltas.
std::vector<std::string> storedNames(const std::vector<ManifestEntry>& entries) {
    std::vector<std::string> names;
    for (const ManifestEntry& entry : entries) {
        if (entry.shouldBeRemoved)
            continue;
        names.push_back(entry.md5);
        if (entry.chunks)
            names.push_back(
                fs::path(storedChunkIndexName(entry.md5, entry.sha256)).filename().string());
        if (entry.blocks)
            names.push_back(
                fs::path(storedBlockSumsName(entry.md5, entry.sha256)).filename().string());
        if (entry.zstd)
            names.push_back(fs::path(storedCompressedName(entry.md5)).filename().string());
        if (entry.chunkPack)
            for (const std::string& name : {storedChunkPackName(entry.md5, entry.sha256),
                                            storedChunkPackIndexName(entry.md5, entry.sha256)})
                names.push_back(fs::path(name).filename().string());
        for (const DeltaRef& delta : entry.deltas)
            names.push_back(
                fs::path(storedDeltaName(entry.md5, delta.base, entry.sha256)).filename().string());
    }
    return names;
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

bool rollbackBranch(const PublishOptions& options, std::ostream& out, std::ostream* warnings,
                    Failure& failure) {
    SigningKey key;
    if (!options.signingKey.empty() && !key.load(options.signingKey, failure))
        return false;
    fs::path tree;
    TreeLock lock;
    if (!openAndLockTree(options.out, options.dryRun, options.noWait, tree, lock, failure))
        return false;
    const std::vector<HistoryEntry> history =
        readHistory(historyFolder(tree, options.branch, options.product));
    if (history.empty())
        return failure.set(ExitCode::BadRelease,
                           "branch " + options.branch + " has no history in " + tree.string());
    const fs::path live = manifestPath(tree, options.branch, options.product);
    if (!keepsSigning(live, options.branch, options, failure))
        return false;
    const std::string liveId = liveReleaseId(live);
    std::string targetId = options.releaseId;
    // During a rollout the live list is the release the others kept: rolling back ends the
    // rollout there, for every installation.
    if (targetId.empty() && liveEnvelope(live).rollout)
        targetId = liveId;
    if (targetId.empty()) {
        // The release first published before the live one (its re-signed copies are no
        // release of their own).
        const std::vector<std::string> releases = releasesInOrder(history);
        std::size_t at = 0;
        while (at < releases.size() && releases[at] != liveId)
            ++at;
        if (at == releases.size())
            return failure.set(ExitCode::BadRelease,
                               "the live list of branch " + options.branch +
                                   " is not in its history; name the release with --to");
        if (at == 0)
            return failure.set(ExitCode::BadRelease,
                               "branch " + options.branch + " has no release before " + liveId);
        targetId = releases[at - 1];
    }
    const HistoryEntry* target = newestCopy(history, targetId);
    if (!target)
        return failure.set(ExitCode::BadRelease,
                           "branch " + options.branch + " has no release " + targetId);
    std::vector<ManifestEntry> entries;
    ListEnvelope stored;
    std::string text;
    if (!readTextFile(target->path, text, failure))
        return false;
    if (!readManifestJson(text, entries, stored))
        return failure.set(ExitCode::BadRelease, target->path.string() + " is not a file list");
    for (const ManifestEntry& entry : entries) {
        std::error_code code;
        if (!entry.shouldBeRemoved && !fs::is_regular_file(tree / storedFileName(entry.md5), code))
            return failure.set(ExitCode::BadRelease, "release " + target->id +
                                                         " names content that is "
                                                         "no longer stored (" +
                                                         entry.filename + ")");
    }
    ListEnvelope envelope;
    if (!nextListEnvelope(tree, options.branch, target->id, envelope, failure, options.product))
        return false;
    // Signed again, the earlier release is published anew with the next version: an updater
    // that installed a later list refuses one of a lower version. Without a key, a signed list
    // goes back as stored, its signature and version with it, which only updaters that never
    // recorded a later version accept; an unsigned one gets the next version.
    std::optional<std::string> signature;
    std::vector<std::string> warned;
    if (key.loaded()) {
        signature.emplace();
        if (!signList(key, entries, envelope, options.expiresInSeconds, text, *signature, failure))
            return false;
        warned = keyWarnings(tree, key, warnings);
    } else if (std::string bytes; fs::exists(signaturePath(target->path))) {
        if (!readTextFile(signaturePath(target->path), bytes, failure))
            return false;
        signature = bytes;
        const std::uint64_t highest = envelope.version - 1;
        envelope.version = stored.version;
        if (stored.version < highest) {
            warned.push_back("warning: release " + target->id + " goes back as signed, with " +
                             "list version " + std::to_string(stored.version) + " below the " +
                             "branch's " + std::to_string(highest) +
                             ": updaters that recorded a later list refuse it; give "
                             "--signing-key to sign it anew");
            if (warnings)
                *warnings << "brumewell-publish: " << warned.back() << "\n";
        }
    } else {
        text = manifestJson(entries, envelope);
    }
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
        jsonText(writer, liveId);
        writer.Key("version");
        writer.Uint64(envelope.version);
        jsonTexts(writer, "warnings", warned);
        writer.EndObject();
        out << buffer.GetString() << "\n";
    } else {
        out << (options.dryRun ? "would make" : "made") << " release " << target->id
            << " of branch " << options.branch << " live as list version " << envelope.version
            << " (was " << (liveId.empty() ? "unnamed" : liveId) << ")\n";
    }
    return true;
}

bool resignBranch(const PublishOptions& options, std::ostream& out, std::ostream* warnings,
                  Failure& failure) {
    SigningKey key;
    if (!key.load(options.signingKey, failure))
        return false;
    fs::path tree;
    TreeLock lock;
    if (!openPublishedTree(options.out, tree, failure))
        return false;
    if (const ListEnvelope live = liveEnvelope(manifestPath(tree, options.branch, options.product));
        live.rollout) {
        // A rollout is signed again as a whole, under its own lock: its live list and its
        // candidate, at one new version, with the same share.
        PublishOptions again = options;
        again.command = Command::Rollout;
        again.halt = live.rollout->halted;
        again.releaseId = again.halt ? "" : std::to_string(live.rollout->percent);
        return rolloutBranch(again, out, warnings, failure);
    }
    if (!options.dryRun && !lockTree(tree, options.noWait, lock, failure))
        return false;
    if (!options.dryRun)
        tree = lock.tree();
    const fs::path live = manifestPath(tree, options.branch, options.product);
    std::error_code code;
    if (!fs::exists(live, code))
        return failure.set(ExitCode::BadRelease,
                           "branch " + options.branch + " is not published in " + tree.string());
    std::vector<ManifestEntry> entries;
    ListEnvelope was;
    if (!readList(live, entries, was, failure))
        return false;
    if (!isValidReleaseId(was.releaseId))
        return failure.set(ExitCode::BadRelease,
                           "the live list of branch " + options.branch +
                               " has no release id (an older version of this tool wrote it); "
                               "publish the release again instead");
    ListEnvelope envelope;
    if (!nextListEnvelope(tree, options.branch, was.releaseId, envelope, failure, options.product))
        return false;
    // Without --expires-in the list stays valid as long after its new publication as it was
    // after its old one: a timer that resigns keeps a short expiry short.
    std::optional<std::int64_t> expiresIn = options.expiresInSeconds;
    if (!expiresIn && was.published && was.expires && *was.expires > *was.published)
        expiresIn = static_cast<std::int64_t>(*was.expires - *was.published);
    std::string list, signature;
    if (!signList(key, entries, envelope, expiresIn, list, signature, failure))
        return false;
    ListEnvelope signedEnvelope;
    std::vector<ManifestEntry> ignored;
    readManifestJson(list, ignored, signedEnvelope);
    const std::vector<std::string> warned = keyWarnings(tree, key, warnings);
    if (!options.dryRun) {
        const fs::path history = historyFolder(tree, options.branch, options.product);
        const fs::path historyList = history / nextHistoryName(readHistory(history), was.releaseId);
        if (!writeInOrder(tree,
                          {{signature, signaturePath(historyList)},
                           {list, historyList},
                           {signature, signaturePath(live)},
                           {list, live}},
                          failure))
            return false;
    }
    if (options.json) {
        rapidjson::StringBuffer buffer;
        JsonWriter writer(buffer);
        writer.StartObject();
        writer.Key("command");
        writer.String("resign");
        writer.Key("dry_run");
        writer.Bool(options.dryRun);
        writer.Key("branch");
        jsonText(writer, options.branch);
        writer.Key("release_id");
        jsonText(writer, was.releaseId);
        writer.Key("version");
        writer.Uint64(envelope.version);
        writer.Key("previous_version");
        writer.Uint64(was.version);
        writer.Key("published");
        writer.Uint64(signedEnvelope.published.value_or(0));
        writer.Key("expires");
        if (signedEnvelope.expires)
            writer.Uint64(*signedEnvelope.expires);
        else
            writer.Null();
        jsonTexts(writer, "warnings", warned);
        writer.EndObject();
        out << buffer.GetString() << "\n";
    } else {
        out << (options.dryRun ? "would sign" : "signed") << " release " << was.releaseId
            << " of branch " << options.branch << " again as list version " << envelope.version
            << (signedEnvelope.expires ? ", valid for " +
                                             std::to_string((*signedEnvelope.expires -
                                                             signedEnvelope.published.value_or(0)) /
                                                            86400) +
                                             " days"
                                       : std::string(", without expiry"))
            << "\n";
    }
    return true;
}

bool listReleases(const PublishOptions& options, std::ostream& out, Failure& failure) {
    fs::path tree;
    if (!openPublishedTree(options.out, tree, failure))
        return false;
    rapidjson::StringBuffer buffer;
    JsonWriter writer(buffer);
    writer.StartArray();
    for (const fs::path& folder : historyFolders(historyRoot(tree))) {
        const std::string branch = unescape(folder.filename().string());
        if (!options.branch.empty() && branch != options.branch)
            continue;
        // One tree holds several products: the folder of --product's lists only.
        if (folder.parent_path().filename() !=
            escapeQueryValue(productForBranch(branch, options.product)))
            continue;
        const ListEnvelope live = liveEnvelope(liveListOf(tree, folder));
        const std::vector<HistoryEntry> history = readHistory(folder);
        std::vector<ListEnvelope> envelopes(history.size());
        std::vector<std::uint64_t> bytes(history.size()), files(history.size());
        // The live list is the copy of its release with its version, or (a rollback, which
        // adds no copy) the release's newest one.
        std::optional<std::size_t> liveAt;
        for (std::size_t i = 0; i < history.size(); ++i) {
            std::vector<ManifestEntry> entries;
            Failure unread;
            readList(history[i].path, entries, envelopes[i], unread);
            for (const ManifestEntry& file : entries) {  // the release's files, not its removals
                bytes[i] += file.size.value_or(0);
                files[i] += !file.shouldBeRemoved;
            }
            if (history[i].id == live.releaseId &&
                (!liveAt || envelopes[*liveAt].version != live.version))
                liveAt = i;
        }
        // During a rollout, its release's newest copy says so.
        std::optional<std::size_t> rolloutAt;
        for (std::size_t i = 0; live.rollout && i < history.size(); ++i)
            if (history[i].id == live.rollout->releaseId)
                rolloutAt = i;
        for (std::size_t i = 0; i < history.size(); ++i) {
            const HistoryEntry& entry = history[i];
            const bool isLive = liveAt == i;
            const std::string rollout = rolloutAt != i
                                            ? std::string()
                                            : "rollout " + std::to_string(live.rollout->percent) +
                                                  " %" + (live.rollout->halted ? ", halted" : "");
            if (options.json) {
                writer.StartObject();
                writer.Key("branch");
                jsonText(writer, branch);
                writer.Key("number");
                writer.Uint(entry.number);
                writer.Key("release_id");
                jsonText(writer, entry.id);
                writer.Key("version");
                writer.Uint64(envelopes[i].version);
                writer.Key("files");
                writer.Uint64(files[i]);
                writer.Key("bytes");
                writer.Uint64(bytes[i]);
                writer.Key("live");
                writer.Bool(isLive);
                if (!rollout.empty()) {
                    writer.Key("rollout_percent");
                    writer.Uint(live.rollout->percent);
                    writer.Key("rollout_halted");
                    writer.Bool(live.rollout->halted);
                }
                writer.EndObject();
            } else {
                out << branch << "  " << entry.number << "  " << entry.id << "  version "
                    << envelopes[i].version << "  " << files[i] << " files, " << byteText(bytes[i])
                    << (isLive ? "  live" : "") << (rollout.empty() ? "" : "  " + rollout) << "\n";
            }
        }
    }
    writer.EndArray();
    if (options.json)
        out << buffer.GetString() << "\n";
    return true;
}

bool pruneTree(const PublishOptions& options, std::ostream& out, Failure& failure) {
    fs::path tree;
    TreeLock lock;
    if (!openAndLockTree(options.out, options.dryRun, options.noWait, tree, lock, failure))
        return false;
    std::error_code code;
    std::uint64_t listsRemoved = 0;
    std::vector<fs::path> kept;
    // The stored names each removed list named, with when its branch's live list (which no
    // longer names them, or names them still) went live: the latest they stopped being named.
    std::map<std::string, std::int64_t> removedNamed;
    const std::int64_t now = static_cast<std::int64_t>(std::time(nullptr));
    // What is kept follows the live lists: one cut short names no release, and its history
    // copy may be the only whole one left. Nothing is removed until every one is whole.
    for (const fs::path& folder : historyFolders(historyRoot(tree))) {
        const fs::path live = liveListOf(tree, folder);
        std::vector<ManifestEntry> entries;
        std::string id;
        Failure unread;
        std::error_code missing;
        if (fs::exists(fs::symlink_status(live, missing)) && !readList(live, entries, id, unread))
            return failure.set(ExitCode::BadRelease,
                               "the live list of branch " + unescape(folder.filename().string()) +
                                   " (" + live.string() +
                                   ") cannot be read as a file list; prune removes nothing "
                                   "until it is whole (rollback or promote it first)");
    }
    for (const fs::path& folder : historyFolders(historyRoot(tree))) {
        const std::string liveId = liveReleaseId(liveListOf(tree, folder));
        std::int64_t liveSince = now;
        if (const auto written = fs::last_write_time(liveListOf(tree, folder), code); !code)
            liveSince = std::chrono::duration_cast<std::chrono::seconds>(
                            (written - fs::file_time_type::clock::now()) +
                            std::chrono::system_clock::now().time_since_epoch())
                            .count();
        const std::vector<HistoryEntry> history = readHistory(folder);
        // Kept: the newest copy of the live release and of the newest N releases by their
        // newest copy; older copies of a release (a resign's predecessors) say nothing more.
        // The newest entry, which holds the branch's highest version, always stays.
        std::set<std::string> seen;
        std::vector<bool> keep(history.size(), false);
        for (std::size_t i = history.size(); i-- > 0;) {
            if (!seen.insert(history[i].id).second)
                continue;
            keep[i] = seen.size() <= options.keep || history[i].id == liveId;
        }
        for (std::size_t i = 0; i < history.size(); ++i) {
            if (keep[i]) {
                kept.push_back(history[i].path);
                continue;
            }
            ++listsRemoved;
            std::vector<ManifestEntry> entries;
            std::string id;
            if (!readList(history[i].path, entries, id, failure))
                return false;
            for (const std::string& name : storedNames(entries))
                removedNamed[name] = std::max(removedNamed[name], liveSince);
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
    // So does a rollout's candidate, and its content, while a live list names it; the
    // candidates of earlier states of a rollout go.
    std::set<fs::path> candidates;
    for (const fs::path& list : liveLists(liveListsRoot(tree)))
        if (const ListEnvelope live = liveEnvelope(list); live.rollout)
            candidates.insert(tree / live.rollout->list);
    kept.insert(kept.end(), candidates.begin(), candidates.end());
    for (const fs::directory_entry& entry : fs::directory_iterator(rolloutFolder(tree), code)) {
        if (entry.path().extension() != ".json" || candidates.count(entry.path()))
            continue;
        ++listsRemoved;
        if (!options.dryRun && (!removeTreeFile(entry.path(), failure) ||
                                !removeTreeFile(signaturePath(entry.path()), failure)))
            return false;
    }
    code.clear();
    std::set<std::string> named;
    for (const fs::path& list : kept) {
        std::vector<ManifestEntry> entries;
        std::string id;
        if (!readList(list, entries, id, failure))
            return false;
        for (std::string& name : storedNames(entries))
            named.insert(std::move(name));
    }
    // Content a list named is removed a grace period after it stopped being named; the
    // times of what stays are kept for the next prune, which no longer sees those lists.
    const UnnamedSince recorded = readUnnamedSince(tree);
    UnnamedSince waiting;
    std::uint64_t filesRemoved = 0, bytesRemoved = 0, filesWaiting = 0;
    for (fs::recursive_directory_iterator it(tree / "files", code), end; !code && it != end;
         it.increment(code)) {
        std::error_code inner;
        const std::string name = it->path().filename().string();
        if (!it->is_regular_file(inner) || named.count(name))
            continue;
        std::optional<std::int64_t> since;
        if (const auto found = recorded.find(name); found != recorded.end())
            since = found->second;
        if (const auto found = removedNamed.find(name); found != removedNamed.end())
            since = std::max(since.value_or(found->second), found->second);
        if (since && now - *since < options.graceSeconds) {
            waiting[name] = *since;
            ++filesWaiting;
            continue;
        }
        ++filesRemoved;
        bytesRemoved += it->file_size(inner);
        if (!options.dryRun && !fs::remove(it->path(), inner))
            return failure.set(ExitCode::Io,
                               "cannot remove " + it->path().string() + ": " + inner.message());
    }
    if (code)
        return failure.set(ExitCode::Io,
                           "cannot list " + (tree / "files").string() + ": " + code.message());
    if (!options.dryRun && !writeUnnamedSince(tree, waiting, failure))
        return false;
    if (options.json) {
        rapidjson::StringBuffer buffer;
        JsonWriter writer(buffer);
        writer.StartObject();
        writer.Key("command");
        writer.String("prune");
        writer.Key("dry_run");
        writer.Bool(options.dryRun);
        writer.Key("lists_removed");
        writer.Uint64(listsRemoved);
        writer.Key("files_removed");
        writer.Uint64(filesRemoved);
        writer.Key("bytes_removed");
        writer.Uint64(bytesRemoved);
        writer.Key("files_kept_for_grace");
        writer.Uint64(filesWaiting);
        writer.EndObject();
        out << buffer.GetString() << "\n";
    } else {
        out << (options.dryRun ? "would remove " : "removed ") << listsRemoved << " lists and "
            << filesRemoved << " stored files (" << byteText(bytesRemoved) << ")";
        if (filesWaiting)
            out << "; " << filesWaiting << " stored files no list names stay for the grace period";
        out << "\n";
    }
    return true;
}

}  // namespace publish
