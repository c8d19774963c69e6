/*
 * Keeps the run's model behind one recursive lock: server times, each file's progress beside the
 * shared list, and the candidate folders. Storing a list rebuilds progress, name index and
 * counters together; later changes to an entry go through changeEntry, which keeps a running count
 * so that no finished file needs a rescan of the list. Events are raised with the lock still held,
 * which a listener may take again on the same thread to call the getters. The file check's result
 * and the last finished file both end in raiseUpToDate, which lets one event through per list.
 */
#include "updater/states/update_state.h"

#include <algorithm>
#include <utility>

#include "app/log.h"

namespace updater::states {

using Guard = std::lock_guard<std::recursive_mutex>;

namespace {

// Counts as done for the progress: finished, or nothing to do for it.
bool isSettled(const FileProgress& progress) {
    return progress.done || (!progress.needsDownload && !progress.needsRemove);
}

}  // namespace

// Adds to the servers already known rather than replacing them; a name that is present goes back
// to kUnmeasured.
void UpdateState::setServers(const std::vector<std::string>& names) {
    Guard guard(dataLock);
    for (const auto& name : names)
        servers_[name] = kUnmeasured;
}

void UpdateState::setServerSpeed(const std::string& name, std::int64_t milliseconds) {
    Guard guard(dataLock);
    servers_[name] = milliseconds;
}

std::map<std::string, std::int64_t> UpdateState::getServers() {
    Guard guard(dataLock);
    return servers_;
}

void UpdateState::setUpdateServer(const std::string& url) {
    Guard guard(dataLock);
    updateServer_ = url;
    notify(UpdateServerSelected);
}

std::string UpdateState::getUpdateServer() {
    Guard guard(dataLock);
    return updateServer_;
}

void UpdateState::setUpdateList(UpdateList list) {
    Guard guard(dataLock);
    // A new object each time: a reader still holding the previous list keeps it unchanged and
    // alive.
    list_ = std::make_shared<const UpdateList>(std::move(list));
    const std::vector<FileEntry>& files = list_->files;
    // Progress, index and counters must all fit the new list before the first notify below,
    // because listeners may read them from inside the callback.
    progress_.assign(files.size(), FileProgress{});
    index_.clear();
    index_.reserve(files.size());
    for (std::size_t i = 0; i < files.size(); ++i)
        index_.emplace(files[i].filename, i);  // a repeated name keeps its first entry
    settled_ = 0;                              // a fresh entry awaits its check
    doneCount_ = 0;
    hasList_ = true;
    upToDateRaised_ = false;
    notify(ProgressChanged);
    notify(UpdateListReceived);
    // An empty list is up to date too, but the file check that follows says so (once).
}

std::shared_ptr<const UpdateList> UpdateState::getUpdateList() {
    Guard guard(dataLock);
    return list_;
}

std::vector<FileProgress> UpdateState::getFileProgress() {
    Guard guard(dataLock);
    return progress_;
}

// Leaves index untouched when the name is unknown, so callers must test the answer first.
bool UpdateState::findFile(const std::string& filename, std::size_t& index) const {
    const auto found = index_.find(filename);
    if (found == index_.end())
        return false;
    index = found->second;
    return true;
}

template <typename Change>
void UpdateState::changeEntry(FileProgress& progress, Change change) {
    // Comparing before and after keeps repeated changes from counting twice: an entry whose two
    // needs are cleared takes settled_ from 0 to 1, and marking it done later leaves it at 1.
    const bool was = isSettled(progress);
    change(progress);
    const bool is = isSettled(progress);
    if (was != is)
        settled_ = is ? settled_ + 1 : settled_ - 1;
}

void UpdateState::setFileFlags(const std::string& filename, bool needsDownload, bool needsRemove) {
    Guard guard(dataLock);
    std::size_t index = 0;
    if (!findFile(filename, index))
        return;
    changeEntry(progress_[index], [&](FileProgress& p) {
        p.needsDownload = needsDownload;
        p.needsRemove = needsRemove;
    });
}

void UpdateState::markFileDone(const std::string& filename, bool changed) {
    Guard guard(dataLock);
    std::size_t index = 0;
    if (findFile(filename, index)) {
        changeEntry(progress_[index], [](FileProgress& p) { p.done = true; });
        notify(ProgressChanged);
    }
    if (changed)
        notify(FileUpdated);
    recountDone();
}

void UpdateState::recountDone() {
    // Files with nothing to do count as well: of 10 files, 7 current and 3 fetched, the third
    // fetched file brings the count to 10 and completes the list.
    doneCount_ = static_cast<std::uint32_t>(settled_);
    if (doneCount_ == progress_.size())
        raiseUpToDate();
}

void UpdateState::raiseUpToDate() {
    // The flag is set before the event goes out, so a listener asking allFilesUpToDate() already
    // gets true, and a nested call raises nothing more.
    if (std::exchange(upToDateRaised_, true))
        return;
    notify(AllFilesUpToDate);
}

void UpdateState::announceCheckResult() {
    Guard guard(dataLock);
    const bool work =
        std::any_of(progress_.begin(), progress_.end(), [](const FileProgress& progress) {
            return progress.needsDownload || progress.needsRemove;
        });
    if (work)
        notify(FilesNeedUpdate);
    else
        raiseUpToDate();
}

bool UpdateState::hasUpdateList() {
    Guard guard(dataLock);
    return hasList_;
}

bool UpdateState::allFilesUpToDate() {
    Guard guard(dataLock);
    return upToDateRaised_;
}

void UpdateState::addReceivedBytes(std::uint64_t count) {
    // Relaxed order is enough: the counter is a plain sum, and no other data is published through
    // it.
    receivedBytes_.fetch_add(count, std::memory_order_relaxed);
}

std::uint64_t UpdateState::getReceivedBytes() const {
    return receivedBytes_.load(std::memory_order_relaxed);
}

std::uint32_t UpdateState::getProgressPercent() {
    Guard guard(dataLock);
    // An empty list has nothing left to do, and would divide by zero below.
    if (progress_.empty())
        return 100;
    // Multiplied in 64 bits before dividing, and rounded down: 999 of 1000 files give 99, so 100
    // appears only when the whole list is counted.
    return static_cast<std::uint32_t>(std::uint64_t{doneCount_} * 100 / progress_.size());
}

void UpdateState::setWorkingFolder(const std::string& key, const WorkingFolder& folder) {
    Guard guard(dataLock);
    folders_[key] = folder;
}

// The key is stored unchecked and looked up only by getSelectedPath, so the folder itself may be
// set before or after.
void UpdateState::selectFolder(const std::string& key) {
    Guard guard(dataLock);
    selectedFolder_ = key;
}

std::filesystem::path UpdateState::getSelectedFolder() {
    Guard guard(dataLock);
    return std::filesystem::path(selectedFolder_);
}

bool UpdateState::findBestFolder(std::string& key) {
    Guard guard(dataLock);
    bool found = false;
    std::int32_t best = -100;
    for (const auto& [name, folder] : folders_) {
        // Keys come in ascending order and only a strictly higher priority replaces the best, so a
        // tie keeps the smaller key. Testing found first lets any priority win as the first
        // candidate, even one below -100.
        if (folder.hasLib && (!found || folder.priority > best)) {
            key = name;
            best = folder.priority;
            found = true;
        }
    }
    // When false, key still holds what the caller put there.
    return found;
}

std::filesystem::path UpdateState::getSelectedPath() {
    Guard guard(dataLock);
    const auto found = folders_.find(selectedFolder_);
    if (found != folders_.end())
        return found->second.path;
    BRUMEWELL_LOG_AS(app::LogLevel::Error, "updater::states::UpdateState::getSelectedPath")
        << "no path selected!";
    return {};
}

}  // namespace updater::states
