/*
 * Opens, locks, reads and rewrites a published tree for the commands. A writing command goes
 * through openAndLockTree, which checks the folder, refuses linked work folders, takes the lock
 * and clears leftovers; from then on it uses the path the lock hands back. The replacing functions
 * write into the tree's temporary folder and rename from there, so they need the folder that
 * lockTree creates and the lock that keeps another run from clearing it.
 */
#include "tools/publish/tree_access.h"

#include <cerrno>
#include <fstream>
#include <sstream>
#include <system_error>
#include <vector>

#include "tools/publish/published_tree.h"
#include "tools/publish/tree_files.h"

namespace publish {

namespace fs = std::filesystem;

// weakly_canonical resolves links in the part of the path that exists and keeps the missing rest,
// so a folder not yet created still gets a full path. If resolving fails, only the dots are
// folded: /srv/a/../tree becomes /srv/tree with no link followed.
fs::path resolveTree(const fs::path& out) {
    std::error_code code;
    const fs::path absolute = fs::absolute(out, code);
    const fs::path resolved = fs::weakly_canonical(absolute, code);
    return code ? absolute.lexically_normal() : resolved;
}

namespace {

// Earlier versions of this tool wrote their temporary files beside the final names, as
// ".publishing-*", where a killed run left them to be served.
void removeOldTemporaries(const fs::path& tree) {
    std::vector<fs::path> folders = {tree, tree / "files", serverListPath(tree).parent_path()};
    std::error_code code;
    for (const fs::directory_entry& product : fs::directory_iterator(liveListsRoot(tree), code))
        folders.push_back(product.path());
    for (const fs::path& folder : folders) {
        std::error_code listing;
        for (const fs::directory_entry& entry : fs::directory_iterator(folder, listing)) {
            std::error_code ignored;
            // rfind from position 0 can match only at the start of the name, so this is a
            // starts-with test. Errors are dropped: a leftover that stays does not stop the run.
            if (entry.path().filename().string().rfind(".publishing-", 0) == 0 &&
                entry.is_regular_file(ignored))
                fs::remove(entry.path(), ignored);
        }
    }
}

// The work folder holds what this tool writes and removes (temporaries it clears at every
// run, the history prune thins out): through a link those would be another folder's files.
bool checkWorkFolders(const fs::path& tree, Failure& failure) {
    std::vector<fs::path> folders = {workFolder(tree), temporaryFolder(tree), historyRoot(tree)};
    std::error_code code;
    for (const fs::directory_entry& product : fs::directory_iterator(historyRoot(tree), code)) {
        folders.push_back(product.path());
        std::error_code inner;
        // A product folder that is itself a link is already in folders and will be refused, so
        // nothing behind it is walked.
        if (!product.is_symlink(inner))
            for (const fs::directory_entry& branch : fs::directory_iterator(product.path(), inner))
                folders.push_back(branch.path());
    }
    for (const fs::path& folder : folders) {
        std::error_code ignored;
        // symlink_status looks at the link itself, where is_directory would follow it. A folder
        // that does not exist yet is no link and passes.
        if (fs::is_symlink(fs::symlink_status(folder, ignored)))
            return failure.set(ExitCode::BadRelease,
                               folder.string() +
                                   " is a link; brumewell-publish keeps its work only in real "
                                   "folders of the tree: make it a folder");
    }
    return true;
}

}  // namespace

bool openPublishedTree(const fs::path& out, fs::path& tree, Failure& failure) {
    tree = resolveTree(out);
    std::error_code code;
    if (!fs::is_directory(tree, code) || !isPublishedTree(tree))
        return failure.set(ExitCode::BadRelease, tree.string() + " is not a published tree");
    return true;
}

bool openAndLockTree(const fs::path& out, bool dryRun, bool noWait, fs::path& tree, TreeLock& lock,
                     Failure& failure) {
    // The tree is checked before it is locked, so a wrong --out gets no work folder or lock file
    // made in it.
    if (!openPublishedTree(out, tree, failure) ||
        (!dryRun && !lockTree(tree, noWait, lock, failure)))
        return false;
    if (!dryRun)
        tree = lock.tree();
    return true;
}

bool lockTree(const fs::path& tree, bool noWait, TreeLock& lock, Failure& failure,
              std::ostream* notice) {
    // The link check comes first because makeFolders takes a link to a folder for a folder.
    if (!checkWorkFolders(tree, failure) || !makeFolders(temporaryFolder(tree), failure))
        return false;
    lock.hold(tree);
    const fs::path& held = lock.tree();
    if (!lock.acquire(lockPath(held), !noWait, failure, notice))
        return false;
    // Only once the lock is held: until then these files may belong to a run that is still
    // writing.
    removeTemporaries(temporaryFolder(held));
    removeOldTemporaries(held);
    return true;
}

bool readTextFile(const fs::path& path, std::string& text, Failure& failure) {
    std::ifstream file(path, std::ios::binary);
    std::ostringstream content;
    // For an empty file the inserter sets failbit on content, not on file, so an empty text is
    // read as success.
    if (file)
        content << file.rdbuf();
    if (!file || file.bad())
        return failure.set(ExitCode::Io,
                           "cannot read " + path.string() + ": " + systemError(errno));
    text = content.str();
    return true;
}

bool readList(const fs::path& path, std::vector<ManifestEntry>& entries, std::string& releaseId,
              Failure& failure) {
    std::string text;
    if (!readTextFile(path, text, failure))
        return false;
    if (!readManifestJson(text, entries, releaseId))
        return failure.set(ExitCode::BadRelease, path.string() + " is not a file list");
    return true;
}

bool readList(const fs::path& path, std::vector<ManifestEntry>& entries, ListEnvelope& envelope,
              Failure& failure) {
    std::string text;
    if (!readTextFile(path, text, failure))
        return false;
    if (!readManifestJson(text, entries, envelope))
        return failure.set(ExitCode::BadRelease, path.string() + " is not a file list");
    return true;
}

bool writeInOrder(const fs::path& tree, const std::vector<TreeWrite>& writes, Failure& failure) {
    std::vector<fs::path> temporaries(writes.size());
    for (std::size_t i = 0; i < writes.size(); ++i) {
        if (!writeTemporaryText(temporaryFolder(tree), writes[i].first, temporaries[i], failure))
            return false;
    }
    // Flushed once for all the texts, before the first rename, so a name does not go live with
    // text a crash could lose. When this fails, the temporary files stay until the next lockTree
    // clears them.
    if (!flushToDisk(tree, failure))
        return false;
    // A failure midway leaves the earlier files new and the later ones old, so callers must choose
    // an order that makes sense at each cut.
    for (std::size_t i = 0; i < writes.size(); ++i) {
        if (!putInPlace(temporaries[i], writes[i].second, failure))
            return false;
    }
    return true;
}

bool replaceTreeFile(const fs::path& tree, const fs::path& target, const std::string& text,
                     Failure& failure) {
    fs::path temporary;
    return writeTemporaryText(temporaryFolder(tree), text, temporary, failure) &&
           putInPlace(temporary, target, failure);
}

bool removeTreeFile(const fs::path& path, Failure& failure) {
    std::error_code code;
    // remove returns false without an error when path is missing, so only a set code is a failure.
    if (!fs::remove(path, code) && code)
        return failure.set(ExitCode::Io, "cannot remove " + path.string() + ": " + code.message());
    return true;
}

}  // namespace publish
