/*
 * Publishes a release folder as a branch of a static update tree and routes each command to its
 * function. runCommand clears the failure, runs the command through runGiven with its output held
 * back, and rewrites tree paths in what the user reads. publishRelease checks names, folders and
 * options first, takes the tree's lock, stores content while building the list entries, and then
 * queues the lists and configurations as ordered writes that go in place together at the end. A
 * dry run takes the same path without the lock and the final writes, so its summary comes from the
 * same calculations.
 */
#include "tools/publish/publisher.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "tools/publish/chunk_indexes.h"
#include "tools/publish/chunk_packs.h"
#include "tools/publish/compressed_content.h"
#include "tools/publish/content_store.h"
#include "tools/publish/deltas.h"
#include "tools/publish/download_estimate.h"
#include "tools/publish/keys_document.h"
#include "tools/publish/list_signing.h"
#include "tools/publish/list_size.h"
#include "tools/publish/list_versions.h"
#include "tools/publish/manifest_json.h"
#include "tools/publish/name_rules.h"
#include "tools/publish/nginx_config.h"
#include "tools/publish/nginx_edge_config.h"
#include "tools/publish/progress_line.h"
#include "tools/publish/publish_summary.h"
#include "tools/publish/published_tree.h"
#include "tools/publish/release_files.h"
#include "tools/publish/release_history.h"
#include "tools/publish/rollout.h"
#include "tools/publish/signing_guard.h"
#include "tools/publish/tree_access.h"
#include "tools/publish/tree_files.h"
#include "tools/publish/tree_lock.h"

namespace publish {
namespace {

namespace fs = std::filesystem;

// Compares the paths as text, without touching the disk, so callers pass resolved paths. For outer
// /a/b, inner /a/b/c gives "c" and is inside, while /a/x gives "../x" and is not. Equal paths give
// "." and count as inside. An empty result means that no relative path exists, as between two
// Windows drives. Comparing the whole first component keeps a folder named "..data" from being
// taken for a step up.
bool isInside(const fs::path& inner, const fs::path& outer) {
    const fs::path relative = inner.lexically_relative(outer);
    return !relative.empty() && *relative.begin() != "..";
}

// A name as a message may show it: control characters and bytes past ASCII escaped.
std::string shown(const std::string& name) {
    std::string text;
    for (const char c : name) {
        // The cast comes first because char may be signed: a byte such as 0xC3 would otherwise be
        // negative, fail the range test for the wrong reason and index digits out of bounds. As it
        // is, 0xC3 becomes "\xc3" and a newline "\x0a".
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x20 && byte < 0x7F) {
            text += c;
        } else {
            const char* digits = "0123456789abcdef";
            text += std::string("\\x") + digits[byte >> 4] + digits[byte & 15];
        }
    }
    return text;
}

// Stops at the first name that breaks a rule, with failure saying whether it came from the release
// or from --remove. Both messages pass names through shown, since a name refused here may hold
// control characters.
bool checkNames(const std::vector<ReleaseFile>& files, const std::vector<std::string>& removes,
                Failure& failure) {
    std::vector<std::string> names;
    for (const ReleaseFile& file : files) {
        if (const std::string rule = nameRuleBroken(file.name); !rule.empty())
            return failure.set(ExitCode::BadRelease,
                               "release file " + shown(file.name) + ": " + rule);
        names.push_back(file.name);
    }
    for (const std::string& name : removes) {
        if (const std::string rule = nameRuleBroken(name); !rule.empty())
            return failure.set(ExitCode::BadRelease, "--remove " + shown(name) + ": " + rule);
        names.push_back(name);
    }
    // Runs over released and removed names together, so releasing "data.pak" while removing
    // "Data.pak" is refused too: on Windows, the removal would hit the file just installed.
    if (const std::string pair = caseCollision(names); !pair.empty())
        return failure.set(ExitCode::BadRelease,
                           "names that differ only in case (one file on Windows): " + shown(pair));
    return true;
}

// Windows clients read a listed name's bytes in their ANSI code page, Linux clients as UTF-8:
// a name outside ASCII lands under different names on the two systems.
void warnAboutNonAsciiNames(const std::vector<ReleaseFile>& files, std::ostream* warnings) {
    // No stream means no warning; the publish goes on either way, since such names are allowed.
    if (!warnings)
        return;
    for (const ReleaseFile& file : files) {
        if (std::any_of(file.name.begin(), file.name.end(),
                        [](char c) { return static_cast<unsigned char>(c) >= 0x80; }))
            *warnings << "brumewell-publish: warning: " << file.name
                      << " is not ASCII: Windows clients store it under the name their ANSI code "
                         "page reads from these bytes, Linux clients under its UTF-8 name\n";
    }
}

// An nginx configuration that names a missing certificate or key would stop nginx at its next
// reload, and every mirror behind it with it; the edge origin must be a URL nginx takes.
bool checkEdgeOptions(const PublishOptions& options, Failure& failure) {
    std::error_code code;
    // Both paths are optional and an absent one is skipped. The error_code overload keeps a path
    // that cannot be examined from throwing: it reads as missing and is refused.
    for (const auto& [what, path] : {std::pair{"certificate", options.nginx.certificate},
                                     std::pair{"key", options.nginx.key}}) {
        if (path && !fs::is_regular_file(*path, code))
            return failure.set(ExitCode::BadRelease,
                               std::string("the nginx ") + what + " " + *path + " does not exist");
    }
    EdgeOrigin origin;
    std::string error;
    // The parsed origin is thrown away here; the parse runs early so that a bad URL ends the run
    // before the lock is taken or content stored. publishRelease parses it again when it writes
    // the edge configuration.
    if (!options.edgeOrigin.empty() && !parseEdgeOrigin(options.edgeOrigin, origin, error))
        return failure.set(ExitCode::Usage, error);
    // Checked even when no edge origin is given.
    if (!isNginxSafePath(options.edgeCache))
        return failure.set(ExitCode::Usage, "this path cannot be written into nginx-edge.conf: " +
                                                options.edgeCache);
    return true;
}

// Called before the tree is locked, so a refusal here comes before the run stores anything. Tests
// on the option values precede those on the disk, and a tree that does not exist yet is accepted
// as a new one.
bool checkFolders(const PublishOptions& options, const fs::path& release, const fs::path& tree,
                  Failure& failure) {
    // With the tree inside the release, a later publish would list the tree's own files as release
    // files; with the release inside the tree, the source would lie among published files.
    if (isInside(tree, release) || tree == release || isInside(release, tree))
        return failure.set(ExitCode::BadRelease,
                           "the output folder and the release folder must not contain each other");
    if (!isNginxSafePath(tree))
        return failure.set(
            ExitCode::BadRelease,
            "the output folder's path cannot be written into nginx.conf: " + tree.string());
    for (const auto& path : {options.nginx.certificate, options.nginx.key}) {
        if (path && !isNginxSafePath(*path))
            return failure.set(ExitCode::Usage,
                               "this path cannot be written into nginx.conf: " + *path);
    }
    if (options.nginx.serverName && !isNginxSafeServerName(*options.nginx.serverName))
        return failure.set(ExitCode::Usage, "not a server name: " + *options.nginx.serverName);
    if (!checkEdgeOptions(options, failure))
        return false;
    std::error_code code;
    if (!fs::exists(tree, code))
        return true;
    if (!fs::is_directory(tree, code))
        return failure.set(ExitCode::BadRelease, tree.string() + " exists and is not a folder");
    // An existing folder must be a published tree or empty. is_empty answers false on an error, so
    // a folder that cannot be read is refused rather than taken for an empty one.
    if (!isPublishedTree(tree) && !fs::is_empty(tree, code))
        return failure.set(
            ExitCode::BadRelease,
            "output folder " + tree.string() +
                " holds files but no published tree; brumewell-publish never empties "
                "a folder: name an empty or new one");
    return true;
}

// The server list after this run, and whether it changes.
bool decideServers(const PublishOptions& options, const fs::path& tree,
                   std::vector<std::string>& current, bool& change, Failure& failure) {
    change = false;
    std::error_code code;
    // For a new tree, current stays empty and change becomes true; the caller then takes
    // options.servers as the list, so the empty current is not used.
    if (!fs::exists(serverListPath(tree), code)) {
        if (options.servers.empty())
            return failure.set(ExitCode::Usage, "a new tree needs its server list: give --server");
        change = true;
        return true;
    }
    std::string text;
    if (!readTextFile(serverListPath(tree), text, failure))
        return false;
    if (!readServerListJson(text, current))
        return failure.set(ExitCode::BadRelease,
                           serverListPath(tree).string() + " is not a server list");
    // No --server keeps the tree's list. The comparison depends on order: with "a b" in the tree,
    // giving "b a" counts as a change and needs --set-servers.
    if (options.servers.empty() || options.servers == current)
        return true;
    if (!options.setServers) {
        std::string listed;
        for (const std::string& server : current)
            listed += " " + server;
        return failure.set(ExitCode::BadRelease,
                           "--server differs from the tree's server list (" + listed.substr(1) +
                               "), which every branch uses; add --set-servers to change it");
    }
    change = true;
    return true;
}

// Settles the id under which the release enters the history. Ids are compared with the given
// history alone, which is that of one branch and product, so two branches may use the same id.
bool chooseReleaseId(const PublishOptions& options, const std::vector<HistoryEntry>& history,
                     std::string& id, Failure& failure) {
    const auto taken = [&](const std::string& candidate) {
        for (const HistoryEntry& entry : history)
            if (entry.id == candidate)
                return true;
        return false;
    };
    // An id the user chose is refused when taken, not altered, so the release is never recorded
    // under a name other than the one asked for.
    if (!options.releaseId.empty()) {
        id = options.releaseId;
        if (!isValidReleaseId(id))
            return failure.set(ExitCode::Usage,
                               "--release-id takes letters, digits, '.', '_' and '-': " + id);
        if (taken(id))
            return failure.set(
                ExitCode::BadRelease,
                "release id " + id + " is already in the history of branch " + options.branch);
        return true;
    }
    // Two publishes within one stamp would collide, so a counter starting at 2 is appended until
    // the id is free. With stamp S, and S and S-2 in the history, the loop tries S, then S-2, and
    // settles on S-3.
    const std::string stamp = timeStampReleaseId();
    id = stamp;
    for (int n = 2; taken(id); ++n)
        id = stamp + "-" + std::to_string(n);
    return true;
}

}  // namespace

// The order of the phases matters: checks that need no tree state, then the lock, then checks
// against the live list, server list and history, then content, and last the lists that make the
// release visible. Each early return before writeInOrder therefore leaves the live list as it was.
bool publishRelease(const PublishOptions& options, std::ostream& out, std::ostream* progress,
                    Failure& failure) {
    const auto started = std::chrono::steady_clock::now();
    std::error_code code;
    // Made absolute and with its links resolved, because checkFolders compares it with the tree as
    // text.
    const fs::path release = fs::weakly_canonical(fs::absolute(options.release), code);
    const fs::path named = resolveTree(options.out);
    std::vector<ReleaseFile> files;
    if (!listReleaseFiles(release, files, failure) || !checkNames(files, options.remove, failure))
        return false;
    // Goes to progress even under --quiet, but not into the warnings of the JSON summary, which
    // are gathered further down.
    warnAboutNonAsciiNames(files, progress);
    // A publish made up of --remove names alone is refused here as well, since only files of the
    // release folder count.
    if (files.empty())
        return failure.set(ExitCode::BadRelease,
                           "release folder " + release.string() + " holds no files");
    // A name in both places would give the list two contradictory entries, one with content and
    // one marked for removal.
    for (const std::string& name : options.remove) {
        for (const ReleaseFile& file : files) {
            if (file.name == name)
                return failure.set(ExitCode::BadRelease,
                                   name + " is both in the release and in --remove");
        }
    }
    if (!checkFolders(options, release, named, failure))
        return false;
    // Loaded before the lock, so an unreadable key does not make other runs wait. Without a
    // signing key it stays unloaded, and key.loaded() later chooses between signed and unsigned
    // writes.
    SigningKey key;
    if (!options.signingKey.empty() && !key.load(options.signingKey, failure))
        return false;

    // Everything from here to the last rename happens under the tree's lock (a dry run writes
    // nothing, not even the lock).
    TreeLock lock;
    if (!options.dryRun &&
        !lockTree(named, options.noWait, lock, failure, options.quiet ? nullptr : progress))
        return false;
    // Paths of the tree are built from this one from here on, so lock must live as long as it is
    // used. named is kept for nginx.conf, which has to hold the path by which another process
    // finds the tree.
    const fs::path& tree = options.dryRun ? named : lock.tree();
    const fs::path manifest = manifestPath(tree, options.branch, options.product);
    std::vector<ManifestEntry> before;
    std::string beforeId;
    // When there is a live list, before and beforeId describe the release being replaced. They
    // feed the comparison, the download estimate and a rollout's old side; on a first publish both
    // stay empty.
    if (fs::exists(manifest, code)) {
        if (!options.replace)
            return failure.set(ExitCode::BadRelease,
                               "branch " + options.branch + " is already published in " +
                                   tree.string() + "; use --replace to replace it");
        if (!readList(manifest, before, beforeId, failure))
            return false;
    }
    if (!keepsSigning(manifest, options.branch, options, failure))
        return false;
    // --rollout: the live list stays the current release's for the installations outside the
    // share, so there must be one, and no other rollout may be under way.
    const bool staged = options.rollout && *options.rollout < 100;
    // Only a share below 100 is staged: --rollout 25 keeps the old release for the rest, while
    // --rollout 100 goes on as an ordinary publish that replaces the live list.
    if (staged) {
        ListEnvelope live;
        std::vector<ManifestEntry> ignored;
        // The list is read a second time for its envelope, which tells whether a rollout is under
        // way; the entries are already in before. A live list without entries counts as no list.
        if (before.empty() || !readList(manifest, ignored, live, failure))
            return failure.set(ExitCode::BadRelease,
                               "--rollout needs a live list of branch " + options.branch +
                                   " for the installations outside the rollout; publish it "
                                   "first without --rollout");
        // A rollout state pairs one old release with one new one, so a third release cannot join
        // until the current rollout is finished or rolled back.
        if (live.rollout)
            return failure.set(ExitCode::BadRelease,
                               "branch " + options.branch + " is rolling out release " +
                                   live.rollout->releaseId +
                                   " already: finish it (rollout --to 100) or roll back first");
    }
    std::vector<std::string> current;
    bool serversChange = false;
    if (!decideServers(options, tree, current, serversChange, failure))
        return false;
    const std::vector<std::string>& servers = serversChange ? options.servers : current;
    const fs::path history = historyFolder(tree, options.branch, options.product);
    // Read before this release is added. The same snapshot serves the choice of id, the delta
    // bases and the name of the next history file, and the lock keeps it valid until the writes.
    const std::vector<HistoryEntry> entriesBefore = readHistory(history);
    std::string id;
    if (!chooseReleaseId(options, entriesBefore, id, failure))
        return false;

    Totals totals;
    totals.files = files.size();
    for (const ReleaseFile& file : files)
        totals.bytes += fs::file_size(file.path, code);
    ProgressLine line(options.quiet ? nullptr : progress, totals.bytes);
    ContentStore store(tree, temporaryFolder(tree));
    store.scan();
    const DeltaBases bases(tree, entriesBefore, options.deltas);
    std::vector<ManifestEntry> entries;
    // Holds the MD5s already counted, so equal content is counted once. Two files with the same
    // new 10 MB add 10 MB to bytesNew and nothing to bytesReused, though totals.files counts both
    // and totals.bytes has 20 MB.
    std::set<std::string> counted;
    std::uint64_t compressedBytes = 0;  // of the compressed copies this run wrote
    for (const ReleaseFile& file : files) {
        StoredContent content;
        // Must come first for each file: the hashes and size it puts into content name the stored
        // file and are passed on to the steps that make the chunk index, compressed copy and
        // deltas.
        if (!store.store(file, options.dryRun, line, content, failure))
            return false;
        if (counted.insert(content.md5).second)
            (content.added ? totals.bytesNew : totals.bytesReused) += content.size;
        ManifestEntry entry;
        entry.filename = file.name;
        entry.accessMode = file.accessMode;
        entry.mayBeModified = matchesAny(file.name, options.mayBeModified);
        entry.md5 = content.md5;
        entry.sha256 = content.sha256;
        entry.size = content.size;
        // The URL is built from the MD5, not the file name, so files with equal bytes share one
        // URL and a changed file gets a new one.
        entry.url = options.filesUrl + "/" + storedFileName(entry.md5);
        // The steps run in this order and the first failure ends the publish. storeChunkIndex has
        // to precede the pack, which is made only when entry.chunks was filled. compressedBytes is
        // handed to both the compressed copy and the pack, so it gathers the bytes of the two
        // across the files.
        if (!storeChunkIndex(tree, temporaryFolder(tree), options.filesUrl, content, options.dryRun,
                             entry.chunks, failure) ||
            !storeBlockSums(tree, temporaryFolder(tree), options.filesUrl, content, options.dryRun,
                            entry.blocks, failure) ||
            !storeCompressedCopy(tree, temporaryFolder(tree), options.filesUrl, content,
                                 options.zstdLevel, options.dryRun, entry.zstd, compressedBytes,
                                 failure) ||
            (entry.chunks && !storeChunkPack(tree, temporaryFolder(tree), options.filesUrl, content,
                                             options.zstdLevel, options.dryRun, entry.chunkPack,
                                             compressedBytes, failure)) ||
            !storeDeltas(tree, temporaryFolder(tree), options.filesUrl, content, file.path,
                         bases.of(file.name, content.sha256), options.dryRun, entry.deltas,
                         failure))
            return false;
        // A delta no smaller than the compressed copy saves nothing over it.
        if (entry.zstd)
            entry.deltas.erase(std::remove_if(entry.deltas.begin(), entry.deltas.end(),
                                              [&](const DeltaRef& delta) {
                                                  // Against a compressed copy of 5000 bytes, a delta
                                                  // of 5000 is dropped and one of 4999 stays. Without
                                                  // a compressed copy this filter does not run and the
                                                  // deltas stay whatever their size.
                                                  return delta.size >= entry.zstd->size;
                                              }),
                               entry.deltas.end());
        entries.push_back(std::move(entry));
    }
    line.finish();
    // Removals follow the files as entries without URL or hashes. They must be in place before
    // compareLists and the list are made, or the removal would be missing from both.
    for (const std::string& name : options.remove) {
        ManifestEntry entry;
        entry.filename = name;
        entry.shouldBeRemoved = true;
        entries.push_back(std::move(entry));
    }
    totals.bytesWritten = store.bytesWritten() + compressedBytes;
    // Maps each listed name to its file in the release folder, because a dry run has not put the
    // new content into the tree.
    std::map<std::string, fs::path> sources;
    for (const ReleaseFile& file : files)
        sources[file.name] = file.path;
    DownloadEstimate estimate = estimateDownload(tree, before, entries, sources);
    totals.bytesToDownload = estimate.bytes;
    totals.downloads = std::move(estimate.files);
    totals.heldRelease = beforeId;
    const Changes changes = compareLists(before, entries);

    // The version comes from here and is reported in the summary. The lock keeps another locked
    // run from taking the same one before the list is written; a dry run holds no lock, so its
    // number is a forecast.
    ListEnvelope envelope;
    if (!nextListEnvelope(tree, options.branch, id, envelope, failure, options.product))
        return false;
    std::vector<std::string> warnings;
    // Warnings of this kind do not stop the publish. They are printed even under --quiet and kept
    // for the JSON summary; the text is printed before it is moved into warnings, as it must not
    // be read afterwards.
    if (key.loaded()) {
        if (std::string warning = listKeyWarning(tree, key); !warning.empty()) {
            if (progress)
                *progress << "brumewell-publish: " << warning << "\n";
            warnings.push_back(std::move(warning));
        }
    }
    // Applies also when no --edge option is given but an earlier run left an edge configuration in
    // the tree, since that file is what would fail to serve this branch.
    if ((!options.edgeOrigin.empty() || fs::exists(nginxEdgeConfigPath(tree), code)) &&
        !isEdgeBranch(options.branch)) {
        std::string warning = "branch " + options.branch +
                              " is not served by nginx-edge.conf: an object store's edge takes "
                              "branch names of letters, digits, '.', '_' and '-' only";
        if (progress)
            *progress << "brumewell-publish: " << warning << "\n";
        warnings.push_back(std::move(warning));
    }
    if (!options.dryRun) {
        // Content first; then every other file is written in full before any takes its place,
        // and the live list goes last of the served ones: a client that reads the new list
        // finds every file it names, and a failed write leaves the old lists live.
        // A signature goes in place just before its list: once a reader can see the new list,
        // it finds the new signature beside it.
        std::string list = manifestJson(entries, envelope), signature;
        if (key.loaded() &&
            !signList(key, entries, envelope, options.expiresInSeconds, list, signature, failure))
            return false;
        // Measured after signing, as signList is handed the list itself, and before the first list
        // is written, so a list the updater could not take leaves the old one live.
        if (!listFitsUpdater(list.size(), failure))
            return false;
        const fs::path historyList = history / nextHistoryName(entriesBefore, id);
        std::string unused;
        // The order of this vector is the order in which files go in place. The history entry and
        // a changed server list stand before the live list, so whoever sees the new release finds
        // both already there.
        std::vector<TreeWrite> writes;
        if (key.loaded())
            writes.push_back({signature, signaturePath(historyList)});
        writes.push_back({list, historyList});
        if (serversChange)
            writes.push_back({serverListJson(servers), serverListPath(tree)});
        // The history receives the new release's full list above in either case. In a staged
        // publish rolloutWrites adds the writes for the branch from both releases, in place of the
        // direct replacement in the other branch.
        if (staged) {
            RolloutState state{{beforeId, before}, {id, entries}, *options.rollout, false};
            if (!rolloutWrites(key, options.expiresInSeconds, envelope, state, tree, manifest,
                               writes, failure))
                return false;
        } else {
            if (key.loaded())
                writes.push_back({signature, signaturePath(manifest)});
            writes.push_back({list, manifest});
        }
        // An existing nginx.conf is left alone unless an nginx option was given. It may follow the
        // live list because nginx reads it when it loads its configuration, and clients do not
        // fetch it.
        if (options.nginx.any() || !fs::exists(nginxConfigPath(tree), code))
            writes.push_back({nginxConfig(named, options.nginx), nginxConfigPath(tree)});
        // A given origin already passed this parse in checkEdgeOptions, so the error text is
        // dropped.
        if (EdgeOrigin origin; parseEdgeOrigin(options.edgeOrigin, origin, unused))
            writes.push_back({nginxEdgeConfig(origin, options.edgeCache, options.nginx),
                              nginxEdgeConfigPath(tree)});
        if (!writeInOrder(tree, writes, failure))
            return false;
        // An unsigned list must not keep an earlier list's signature beside it.
        if (!key.loaded() && !removeTreeFile(signaturePath(manifest), failure))
            return false;
    }
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    // Left out with --json, where an extra line would break the JSON document on the output.
    if (staged && !options.json)
        out << "rollout: " << *options.rollout << " % of installations take release " << id
            << ", the others keep " << beforeId << "\n";
    if (options.json)
        writeJsonSummary(out, options, id, envelope.version, totals, changes, serversChange,
                         warnings, seconds);
    else
        writeTextSummary(out, options, id, envelope.version, totals, changes, serversChange,
                         servers, manifest);
    return true;
}

namespace {

// The key-making options win over options.command: when one is set, its pair is made and the
// function returns without reaching the switch. With both set, only the pair of makeKey is made.
bool runGiven(const PublishOptions& options, std::ostream& out, std::ostream* progress,
              Failure& failure) {
    if (!options.makeKey.empty()) {
        if (!makeKeyPair(options.makeKey, failure))
            return false;
        out << "made " << (options.makeKey / kPrivateKeyFileName).string()
            << " (keep it secret) and " << (options.makeKey / kPublicKeyFileName).string()
            << " (for sign-keys --list-key, or BRUMEWELL_MANIFEST_PUBLIC_KEYS)\n";
        return true;
    }
    if (!options.makeRootKey.empty()) {
        if (!makeKeyPair(options.makeRootKey, failure, kRootPrivateKeyFileName,
                         kRootPublicKeyFileName))
            return false;
        out << "made " << (options.makeRootKey / kRootPrivateKeyFileName).string()
            << " (keep it offline) and " << (options.makeRootKey / kRootPublicKeyFileName).string()
            << " (for BRUMEWELL_ROOT_PUBLIC_KEYS)\n";
        return true;
    }
    // There is no default label, so a compiler that checks switches over enums can point out a new
    // Command without a case. SignKeys and RotateRoot share one function, which receives the whole
    // options and so can tell them apart by command.
    switch (options.command) {
        case Command::Publish:
            return publishRelease(options, out, progress, failure);
        case Command::Rollback:
            return rollbackBranch(options, out, progress, failure);
        case Command::Resign:
            return resignBranch(options, out, progress, failure);
        case Command::SignKeys:
        case Command::RotateRoot:
            return signKeysDocument(options, out, failure);
        case Command::ShowKeys:
            return showKeys(options, out, failure);
        case Command::ListReleases:
            return listReleases(options, out, failure);
        case Command::Prune:
            return pruneTree(options, out, failure);
        case Command::Push:
            return pushTree(options, out, progress, failure);
        case Command::Rollout:
            return rolloutBranch(options, out, progress, failure);
        case Command::Verify:
            return verifyTree(options, out, progress, failure);
        case Command::Diff:
            return diffReleases(options, out, failure);
        case Command::Promote:
            return promoteBranch(options, out, progress, failure);
    }
    // Reached only by a command value that matches no case above.
    return failure.set(ExitCode::Usage, "unknown command");
}

}  // namespace

bool runCommand(const PublishOptions& options, std::ostream& out, std::ostream* progress,
                Failure& failure) {
    // Clears what an earlier call may have left, so a caller can reuse one Failure.
    failure = {};
    // A command writes through the tree it holds; what the user reads names the tree.
    std::ostringstream said;
    // Results wait in said until the command ends, because the tree's paths are replaced in the
    // finished text. Progress is passed straight through, so it appears while the command runs and
    // is not rewritten.
    const bool ok = runGiven(options, said, progress, failure);
    // Written on failure too: verify reports its faults and push its mirrors on this stream and
    // then return false.
    out << withTreeNames(said.str(), options.json);
    failure.message = withTreeNames(std::move(failure.message));
    return ok;
}

}  // namespace publish
