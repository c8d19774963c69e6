/*
 * Checks a whole tree, or copies of it fetched from remotes, and reports what does not fit
 * together. verifyTree gathers the keys and picks checkTree or checkRemotes, which runs checkTree
 * on each copy. checkTree first walks the lists on one thread, filling the Checker's map of named
 * content, then turns the stored files into jobs, and last has worker threads read them. What is
 * wrong in the tree becomes a fault and the check goes on; Failure is for what keeps the check
 * from being done, and for the final verdict.
 */
#include "tools/publish/verify_tree.h"

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>

#include "net/chunk_index.h"
#include "net/list_signature.h"
#include "net/md5.h"
#include "net/sha256.h"
#include "tools/publish/compressed_content.h"
#include "tools/publish/keys_document.h"
#include "tools/publish/manifest_json.h"
#include "tools/publish/progress_line.h"
#include "tools/publish/public_keys.h"
#include "tools/publish/published_tree.h"
#include "tools/publish/publisher.h"
#include "tools/publish/rclone.h"
#include "tools/publish/release_history.h"
#include "tools/publish/rollout.h"
#include "tools/publish/tree_access.h"
#include "tools/publish/tree_files.h"

namespace publish {
namespace {

namespace fs = std::filesystem;

// What the lists say of one stored content.
struct NamedContent {
    std::uint64_t size = 0;
    std::string sha256;
    std::optional<ChunkIndexRef> chunks;
    std::string namedBy;  // the first list naming it, for messages
};

// One stored file to read, and what reading it found.
struct StoredJob {
    fs::path path;
    std::string md5;  // the name of a content file; empty for a chunk index
    // Points into the Checker's named_; null when no list names the file, which is then checked
    // against its MD5 name alone.
    const NamedContent* named = nullptr;
    std::optional<net::ChunkIndex> index;  // the content's chunk index, when it has a good one
};

// Order of use: checkList and checkCandidate for the lists, then storedJobs once, then checkStored
// from several threads. The counters and named_ are changed without a lock, so the first two steps
// stay on one thread; in the third only the fault list is written, under faultsLock_.
class Checker {
public:
    Checker(fs::path tree, std::vector<std::string> keys, TreeCheck& check)
        : tree_(std::move(tree)), keys_(std::move(keys)), check_(check) {}

    // Called from the worker threads too, hence the lock. The path is kept relative to the tree:
    // /srv/tree/files/ab/x in /srv/tree is reported as files/ab/x, so faults in a scratch copy
    // read like those in the tree itself.
    void fault(const fs::path& path, std::string what) {
        const std::lock_guard<std::mutex> hold(faultsLock_);
        check_.faults.push_back({path.lexically_relative(tree_).generic_string(), std::move(what)});
    }

    // A list of the tree: read, bound to where it lies, signed as it should be; its entries
    // join the named content. product/branch: what its place says, empty when unknown.
    void checkList(const fs::path& path, const std::string& placeFolder,
                   const std::string& placeName, bool live) {
        ++check_.lists;
        std::string text;
        Failure unread;
        std::vector<ManifestEntry> entries;
        ListEnvelope envelope;
        if (!readTextFile(path, text, unread) || !readManifestJson(text, entries, envelope)) {
            fault(path, "not a file list");
            return;
        }
        const fs::path signature = signaturePath(path);
        std::error_code code;
        const bool isSigned = fs::exists(signature, code);
        // Without keys neither a signature nor its absence can be judged, so no fault is given for
        // either. With keys, a missing signature is a fault only for a live list. The signature is
        // checked over text, the bytes as read, since a list written anew from its entries could
        // differ from them.
        if (isSigned && !keys_.empty()) {
            std::string bytes;
            Failure ignored;
            if (!readTextFile(signature, bytes, ignored) ||
                net::checkListSignature(text, bytes, keys_) != net::ListSignature::kValid)
                fault(path, "its signature does not verify against the list keys");
        } else if (!isSigned && live && !keys_.empty()) {
            fault(path, "not signed, in a tree with list keys");
        }
        // The place is compared in escaped form, as folder and file names carry it. A list moved
        // to another branch's place keeps its valid signature, so it takes this test to show the
        // move.
        if (envelope.product.empty() || envelope.branch.empty()) {
            if (isSigned)
                fault(path, "signed, but names no product and branch");
        } else if (!placeFolder.empty() &&
                   (escapeQueryValue(productForBranch(envelope.branch, envelope.product)) !=
                        placeFolder ||
                    escapeQueryValue(envelope.branch) != placeName)) {
            fault(path, "lies where the lists of another product or branch lie (it names " +
                            envelope.product + ", branch " + envelope.branch + ")");
        }
        if (isSigned && (envelope.version == 0 || !envelope.published))
            fault(path, "signed, but has no version or publication time");
        if (live && envelope.rolloutCandidate)
            fault(path, "a rollout's candidate as the live list");
        if (envelope.rollout)
            checkRollout(path, *envelope.rollout);
        // Entries marked for removal need no stored content, so they are not looked up.
        for (const ManifestEntry& entry : entries)
            if (!entry.shouldBeRemoved)
                name(path, entry);
    }

    // A candidate that cannot be read sets a Failure of its own, which is passed on as a fault, so
    // the walk over the other lists continues.
    void checkRollout(const fs::path& list, const RolloutRef& rollout) {
        ReleaseEntries candidate;
        Failure failure;
        if (!readRolloutCandidate(tree_, rollout, candidate, failure)) {
            fault(list, "its rollout's candidate list: " + failure.message);
            return;
        }
        if (candidate.releaseId != rollout.releaseId)
            fault(list, "its rollout's candidate is not release " + rollout.releaseId);
    }

    // Tests what is particular to a candidate, its mark and its name, then hands over to
    // checkList. The place is left empty because the path tells no product or branch, and live is
    // false, so a missing signature is no fault.
    void checkCandidate(const fs::path& path) {
        std::string text;
        Failure unread;
        std::vector<ManifestEntry> entries;
        ListEnvelope envelope;
        if (readTextFile(path, text, unread) && readManifestJson(text, entries, envelope) &&
            !envelope.rolloutCandidate)
            fault(path, "not marked as a rollout's candidate");
        // An unreadable file leaves text empty; checkList then reports it, without a second fault
        // about its name from here.
        if (!text.empty() &&
            path.filename() != fs::path(rolloutListName(net::sha256Hex(text))).filename())
            fault(path, "its name is not the SHA-256 of its bytes");
        checkList(path, "", "", false);
    }

    // Registers the content an entry names and tests the files the entry refers to. A missing file
    // is charged to the list that names it, a wrong one to the file itself. Missing content
    // returns before it is registered, so named_ holds only content whose file was there.
    void name(const fs::path& list, const ManifestEntry& entry) {
        const fs::path stored = tree_ / storedFileName(entry.md5);
        std::error_code code;
        if (entry.md5.size() != 32 || !fs::is_regular_file(stored, code)) {
            fault(list, "names " + entry.filename + ", whose content " + storedFileName(entry.md5) +
                            " is missing");
            return;
        }
        // The first entry to name a content sets what is expected of it, and later ones are
        // compared with that. A later entry that gives no size or no SHA-256 is not faulted for
        // the gap.
        auto [at, added] = named_.try_emplace(entry.md5);
        NamedContent& content = at->second;
        if (added) {
            content.size = entry.size.value_or(0);
            content.sha256 = entry.sha256;
            content.chunks = entry.chunks;
            content.namedBy = list.lexically_relative(tree_).generic_string();
        } else if ((entry.size && *entry.size != content.size) ||
                   (!entry.sha256.empty() && entry.sha256 != content.sha256)) {
            fault(list, "gives " + entry.filename + " another size or SHA-256 than " +
                            content.namedBy + " gives the same content");
        }
        // A bad compressed copy costs every updater three attempts before the plain one.
        if (entry.zstd && added) {
            const fs::path copy = tree_ / storedCompressedName(entry.md5);
            std::error_code code;
            std::string why;
            if (!fs::is_regular_file(copy, code))
                fault(list, "names " + entry.filename + ", whose compressed copy " +
                                storedCompressedName(entry.md5) + " is missing");
            else if (fs::file_size(copy, code) != entry.zstd->size)
                fault(copy, "not of the size " + list.lexically_relative(tree_).generic_string() +
                                " gives it");
            else if (!checkCompressedCopy(copy, content.size, content.sha256, why))
                fault(copy, why);
        }
        // Done for each entry, not just the first to name the content, because another list may
        // give another hash for the same index.
        if (entry.chunks) {
            const fs::path index = tree_ / storedChunkIndexName(entry.md5, entry.sha256);
            std::string bytes;
            Failure unread;
            if (!readTextFile(index, bytes, unread))
                fault(list, "names " + entry.filename + ", whose chunk index " +
                                storedChunkIndexName(entry.md5, entry.sha256) + " is missing");
            else if (net::sha256Hex(bytes) != entry.chunks->sha256 ||
                     bytes.size() != entry.chunks->size)
                fault(index, "not the chunk index " +
                                 list.lexically_relative(tree_).generic_string() +
                                 " names (SHA-256 or size)");
        }
        if (entry.blocks) {
            // Compared as a file only; the sums are not recomputed from the content, neither here
            // nor in checkStored.
            const fs::path sums = tree_ / storedBlockSumsName(entry.md5, entry.sha256);
            std::string bytes;
            Failure unread;
            if (!readTextFile(sums, bytes, unread))
                fault(list, "names " + entry.filename + ", whose block sums " +
                                storedBlockSumsName(entry.md5, entry.sha256) + " are missing");
            else if (net::sha256Hex(bytes) != entry.blocks->sha256 ||
                     bytes.size() != entry.blocks->size)
                fault(sums, "not the block sums " +
                                list.lexically_relative(tree_).generic_string() +
                                " names (SHA-256 or size)");
        }
        for (const DeltaRef& delta : entry.deltas) {
            const std::string name = storedDeltaName(entry.md5, delta.base, entry.sha256);
            std::string bytes;
            Failure unread;
            if (!readTextFile(tree_ / name, bytes, unread))
                fault(list, "names " + entry.filename + ", whose delta " + name + " is missing");
            else if (net::sha256Hex(bytes) != delta.sha256 || bytes.size() != delta.size)
                fault(tree_ / name, "not the delta " +
                                        list.lexically_relative(tree_).generic_string() +
                                        " names (SHA-256 or size)");
        }
    }

    // The stored files to read: content by MD5, and chunk indexes by the SHA-256 of their
    // content; an index is read here, its content's chunks are checked when the content is.
    std::vector<StoredJob> storedJobs() {
        std::vector<StoredJob> jobs;
        // Holds pointers into jobs, so it is filled only once jobs has its final size: a push_back
        // after that could move the elements and leave the pointers dangling.
        std::map<std::string, StoredJob*> bySha256;
        std::error_code code;
        std::vector<fs::path> indexes;
        for (fs::recursive_directory_iterator it(tree_ / "files", code), end; !code && it != end;
             it.increment(code)) {
            std::error_code inner;
            if (!it->is_regular_file(inner))
                continue;
            const std::string name = it->path().filename().string();
            // Files are told apart by the shape of their names: 32 characters without a dot are
            // content, 64 plus the 7 of .chunks, 71 in all, are a chunk index. Others fall
            // through; name() tests the ones that lists refer to.
            if (name.size() == 32 && name.find('.') == std::string::npos) {
                StoredJob job;
                job.path = it->path();
                job.md5 = name;
                const auto found = named_.find(name);
                job.named = found == named_.end() ? nullptr : &found->second;
                jobs.push_back(std::move(job));
            } else if (name.size() == 64 + 7 && name.compare(64, 7, ".chunks") == 0) {
                indexes.push_back(it->path());
            }
        }
        for (StoredJob& job : jobs)
            if (job.named && !job.named->sha256.empty())
                bySha256[job.named->sha256] = &job;
        for (const fs::path& path : indexes) {
            ++check_.chunkIndexes;
            std::string bytes;
            Failure unread;
            net::ChunkIndex index;
            if (!readTextFile(path, bytes, unread) || !net::readChunkIndex(bytes, index)) {
                fault(path, "not a chunk index");
                continue;
            }
            const auto content = bySha256.find(path.filename().string().substr(0, 64));
            if (content == bySha256.end())
                continue;  // of content no list names: prune's
            // An index for another length is not attached to the job, so checkStored does not go
            // on to compare its chunks.
            if (index.fileSize != content->second->named->size)
                fault(path, "indexes " + std::to_string(index.fileSize) +
                                " bytes, its content has " +
                                std::to_string(content->second->named->size));
            else
                content->second->index = std::move(index);
        }
        check_.storedFiles = jobs.size();
        return jobs;
    }

    // Reads one stored content once: its MD5, SHA-256 and size, and its chunks' SHA-256.
    void checkStored(const StoredJob& job, const std::function<void(std::uint64_t)>& advance) {
        std::ifstream in(job.path, std::ios::binary);
        net::Md5 md5;
        net::Sha256 sha256;
        std::vector<char> buffer(1 << 20);
        std::uint64_t size = 0;
        std::size_t chunk = 0;
        std::uint64_t chunkDone = 0;
        std::optional<net::Sha256> chunkHash;
        bool chunksMatch = true;
        const auto* chunks = job.index ? &job.index->chunks : nullptr;
        // The last read comes up short and sets eofbit and failbit, but gcount still tells what it
        // got, so those bytes are hashed before the loop ends.
        while (in) {
            in.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
            const auto got = static_cast<std::size_t>(in.gcount());
            if (got == 0)
                break;
            md5.update(buffer.data(), got);
            sha256.update(buffer.data(), got);
            size += got;
            advance(got);
            // Chunk by chunk: a read may end inside one or span several.
            for (std::size_t at = 0; chunks && at < got && chunk < chunks->size();) {
                if (!chunkHash)
                    chunkHash.emplace();
                // Example: chunks of 700,000 and 900,000 bytes. The first read of 1,048,576 takes
                // 700,000 and closes chunk 0, then takes 348,576 of chunk 1; the next read starts
                // with want at 551,424.
                const std::uint64_t want = (*chunks)[chunk].length - chunkDone;
                const std::size_t take =
                    static_cast<std::size_t>(std::min<std::uint64_t>(want, got - at));
                chunkHash->update(buffer.data() + at, take);
                at += take;
                chunkDone += take;
                // A chunk of length 0 gets here with take at 0 and is closed at once, so the loop
                // still moves on.
                if (chunkDone == (*chunks)[chunk].length) {
                    chunksMatch = chunksMatch && chunkHash->finish() == (*chunks)[chunk].sha256;
                    chunkHash.reset();
                    chunkDone = 0;
                    ++chunk;
                }
            }
        }
        // Reaching the end also sets failbit, so it is badbit that tells a read error.
        if (in.bad()) {
            fault(job.path, "cannot be read");
            return;
        }
        const std::string md5Hex = md5.finishHex();
        // Wrong bytes would make the other sums wrong too; returning here keeps it to one fault
        // for the file.
        if (md5Hex != job.md5) {
            fault(job.path, "its content does not match its name (MD5 " + md5Hex + ")");
            return;
        }
        if (job.named && (size != job.named->size ||
                          (!job.named->sha256.empty() && sha256.finishHex() != job.named->sha256)))
            fault(job.path, "its size or SHA-256 is not what " + job.named->namedBy + " gives");
        // storedJobs attaches an index only through bySha256, so a job with an index has named set
        // and a SHA-256 in it; the access below relies on that.
        if (job.index && !chunksMatch)
            fault(tree_ / storedChunkIndexName(job.md5, job.named->sha256),
                  "a chunk's SHA-256 is not that of its content's bytes");
    }

    const fs::path& tree() const { return tree_; }

private:
    fs::path tree_;
    std::vector<std::string> keys_;
    TreeCheck& check_;
    std::mutex faultsLock_;
    // Keyed by MD5. A map keeps its elements in place as it grows, which the named pointers in
    // StoredJob need; nothing is added once the workers run.
    std::map<std::string, NamedContent> named_;
};

}  // namespace

bool checkTree(const fs::path& tree, std::vector<std::string> listKeys, unsigned threads,
               std::ostream* progress, TreeCheck& check, Failure& failure) {
    check = {};
    std::error_code code;
    if (!fs::is_directory(tree, code) || !isPublishedTree(tree))
        return failure.set(ExitCode::BadRelease, tree.string() + " is not a published tree");
    std::optional<KeysDocument> document;
    if (!readCurrentKeysDocument(tree, document, failure))
        return false;
    if (document)
        for (const PublicKey& key : document->listKeys)
            listKeys.push_back(key.pem);
    // Must come before the move below, which takes the keys out of listKeys.
    check.signaturesChecked = !listKeys.empty();
    Checker checker(tree, std::move(listKeys), check);
    for (const fs::path& live : liveLists(liveListsRoot(tree)))
        checker.checkList(live, live.parent_path().filename().string(), live.stem().string(), true);
    // A live list's place is its folder and its file name without the extension. In the history
    // the branch is a folder too, so the place comes from two folder names, one above the other.
    for (const fs::path& folder : historyFolders(historyRoot(tree)))
        for (const HistoryEntry& entry : readHistory(folder))
            checker.checkList(entry.path, folder.parent_path().filename().string(),
                              folder.filename().string(), false);
    for (const fs::directory_entry& entry : fs::directory_iterator(rolloutFolder(tree), code))
        if (entry.path().extension() == ".json")
            checker.checkCandidate(entry.path());

    // Only after the last list: storedJobs ties each file to what named_ says of it at this
    // moment.
    const std::vector<StoredJob> jobs = checker.storedJobs();
    for (const StoredJob& job : jobs) {
        std::error_code ignored;
        check.bytes += fs::file_size(job.path, ignored);
    }
    ProgressLine line(progress, check.bytes);
    std::mutex lineLock;
    const auto advance = [&](std::uint64_t bytes) {
        const std::lock_guard<std::mutex> hold(lineLock);
        line.advance(bytes);
    };
    // next hands out each index once: with 3 jobs and 2 threads the workers take 0, 1 and 2
    // between them, then draw 3 and 4 and stop.
    std::atomic<std::size_t> next{0};
    std::vector<std::thread> workers;
    for (unsigned i = 0; i < std::max(1u, threads); ++i)
        workers.emplace_back([&] {
            for (std::size_t at = next++; at < jobs.size(); at = next++)
                checker.checkStored(jobs[at], advance);
        });
    for (std::thread& worker : workers)
        worker.join();
    line.finish();
    // Workers finish in varying order; sorting makes the report independent of it. The joins above
    // come first because the workers add to this list.
    std::sort(check.faults.begin(), check.faults.end(), [](const TreeFault& a, const TreeFault& b) {
        return a.path != b.path ? a.path < b.path : a.what < b.what;
    });
    return true;
}

// Each remote as the updater's mirrors see it: copied through rclone into a scratch folder of
// its own (a publish cleans the tree's work folder), checked as a tree, removed. A fault is
// named with its remote.
bool checkRemotes(const std::vector<std::string>& remotes, const std::vector<std::string>& keys,
                  unsigned threads, std::ostream* progress, TreeCheck& check, Failure& failure) {
    for (const std::string& remote : remotes) {
        if (remoteCarriesParameters(remote))
            return failure.set(ExitCode::Usage,
                               "a --remote with parameters in it would put them on rclone's "
                               "command line: name a remote of rclone's config instead");
        // mkdtemp overwrites the six X in place with a unique suffix, so it needs a writable
        // string.
        std::string pattern = (fs::temp_directory_path() / "brumewell-verify-XXXXXX").string();
        if (!mkdtemp(pattern.data()))
            return failure.set(ExitCode::Io, "cannot make a scratch folder: " + systemError(errno));
        const fs::path copy = pattern;
        std::error_code ignored;
        // The leading slash ties the pattern to the root of the remote, so only the work folder at
        // the top is left out. The history kept in it is therefore not checked for a remote.
        const RcloneRun run =
            runRclone({"copy", remote, copy.string(), "--exclude", "/.publish/**"});
        // One result for each remote, because checkTree clears the one it is given; the totals are
        // added up below.
        TreeCheck one;
        // checkTree runs only on a copy that rclone finished; a partial one would show faults the
        // remote does not have.
        const bool checked = run.started && run.status == 0 &&
                             checkTree(copy, keys, threads, progress, one, failure);
        // Removed before the results are looked at, so the returns below leave no scratch folder
        // behind.
        fs::remove_all(copy, ignored);
        if (!run.started)
            return failure.set(ExitCode::Io, "rclone could not be started (is it installed?)");
        if (run.status != 0)
            return failure.set(ExitCode::Io, "cannot read " + remote + ": " + run.errors);
        if (!checked)
            return false;
        for (TreeFault& fault : one.faults)
            check.faults.push_back({remote + " " + fault.path, fault.what});
        check.lists += one.lists;
        check.storedFiles += one.storedFiles;
        check.chunkIndexes += one.chunkIndexes;
        check.bytes += one.bytes;
        check.signaturesChecked = check.signaturesChecked || one.signaturesChecked;
    }
    return true;
}

// The report is written before the verdict: faults make the command fail, but only after out has
// the whole list of them. With remotes given, the local tree is not checked. A key file that
// cannot be read ends the command before a check begins.
bool verifyTree(const PublishOptions& options, std::ostream& out, std::ostream* progress,
                Failure& failure) {
    std::vector<std::string> keys;
    for (const fs::path& path : options.listKeys) {
        PublicKey key;
        if (!readPublicKeyFile(path, key, failure))
            return false;
        keys.push_back(key.pem);
    }
    TreeCheck check;
    // hardware_concurrency may return 0 when the number is unknown, so the result is kept from 1
    // to 8: 0 gives 1, 6 gives 6, 32 gives 8.
    const unsigned threads = std::min(8u, std::max(1u, std::thread::hardware_concurrency()));
    const fs::path tree = resolveTree(options.out);
    if (options.remotes.empty()) {
        if (!checkTree(tree, keys, threads, options.quiet ? nullptr : progress, check, failure))
            return false;
    } else if (!checkRemotes(options.remotes, keys, threads, options.quiet ? nullptr : progress,
                             check, failure)) {
        return false;
    }
    // Progress has a stream of its own and the writer adds no line breaks, so out receives the
    // report as a single line of JSON, with or without faults.
    if (options.json) {
        rapidjson::StringBuffer buffer;
        rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
        writer.StartObject();
        writer.Key("command");
        writer.String("verify");
        writer.Key("ok");
        writer.Bool(check.faults.empty());
        writer.Key("lists");
        writer.Uint64(check.lists);
        writer.Key("stored_files");
        writer.Uint64(check.storedFiles);
        writer.Key("chunk_indexes");
        writer.Uint64(check.chunkIndexes);
        writer.Key("bytes");
        writer.Uint64(check.bytes);
        writer.Key("signatures_checked");
        writer.Bool(check.signaturesChecked);
        writer.Key("faults");
        writer.StartArray();
        for (const TreeFault& fault : check.faults) {
            writer.StartObject();
            writer.Key("path");
            writer.String(fault.path.c_str());
            writer.Key("fault");
            writer.String(fault.what.c_str());
            writer.EndObject();
        }
        writer.EndArray();
        writer.EndObject();
        out << buffer.GetString() << "\n";
    } else {
        for (const TreeFault& fault : check.faults)
            out << "fault: " << fault.path << ": " << fault.what << "\n";
        out << "checked " << check.lists << " lists, " << check.storedFiles << " stored files ("
            << byteText(check.bytes) << ") and " << check.chunkIndexes << " chunk indexes"
            << (check.signaturesChecked ? "" : "; no list key known, signatures not checked")
            << ": "
            << (check.faults.empty() ? "no fault" : std::to_string(check.faults.size()) + " faults")
            << "\n";
    }
    if (!check.faults.empty())
        return failure.set(ExitCode::BadRelease,
                           std::to_string(check.faults.size()) + " faults in the tree");
    return true;
}

}  // namespace publish
