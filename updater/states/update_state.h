#pragma once
// The model of one update run: servers, the release's files with their progress, the
// candidate installation folders and the chosen one.
//
// Threads: written by the update pool's tasks, read by the screens on the GUI thread. Every
// operation holds dataLock for its whole run, notifications included; everything handed out
// is a copy, or (the file list) shared and never changed again.

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "net/update_list.h"
#include "updater/states/events.h"
#include "updater/states/file_progress.h"
#include "updater/states/observable_state.h"
#include "updater/states/working_folder.h"

namespace updater::states {

class UpdateState : public ObservableState<UpdateStateEvents> {
public:
    static constexpr std::int64_t kUnmeasured = 9999;

    void setServers(const std::vector<std::string>& names);
    void setServerSpeed(const std::string& name, std::int64_t milliseconds);
    std::map<std::string, std::int64_t> getServers();

    void setUpdateServer(const std::string& url);
    std::string getUpdateServer();

    // Every entry starts with nothing done and a download needed, until the file check.
    void setUpdateList(UpdateList list);
    // The stored list. It never changes once stored (the next list replaces it), so it is
    // shared rather than copied, and read without the lock.
    std::shared_ptr<const UpdateList> getUpdateList();
    // Each entry's progress, in list order.
    std::vector<FileProgress> getFileProgress();

    // The file check's finding for the (first) entry named filename: its two needs. An unknown
    // name changes nothing.
    void setFileFlags(const std::string& filename, bool needsDownload, bool needsRemove);
    void markFileDone(const std::string& filename, bool changed);
    // After the file check set every entry's flags: FilesNeedUpdate or AllFilesUpToDate.
    // AllFilesUpToDate comes once per list, from whichever of the check and the last finished
    // file completes it (an empty list: from the check).
    void announceCheckResult();
    std::uint32_t getProgressPercent();
    // What a screen built late needs to catch up: a list arrived, and it was raised up to date.
    bool hasUpdateList();
    bool allFilesUpToDate();

    // Body bytes the downloads received, summed on both workers; no lock and no event, the
    // update screen reads it each frame.
    void addReceivedBytes(std::uint64_t count);
    std::uint64_t getReceivedBytes() const;

    // A write failed for lack of room: no download starts after it. True for the first
    // caller only, which reports it.
    bool markDiskFull() { return !diskFull_.exchange(true); }
    bool diskFull() const { return diskFull_; }

    void setWorkingFolder(const std::string& key, const WorkingFolder& folder);
    void selectFolder(const std::string& key);
    std::filesystem::path getSelectedFolder();
    // The key of the folder with "lib" and the highest priority (smaller key on a tie).
    bool findBestFolder(std::string& key);
    // The chosen folder's path; empty (and logged) when nothing valid is chosen.
    std::filesystem::path getSelectedPath();

private:
    // The index of the first entry of that name.
    bool findFile(const std::string& filename, std::size_t& index) const;
    // Changes one entry's progress and keeps settled_ in step with it.
    template <typename Change>
    void changeEntry(FileProgress& progress, Change change);
    void recountDone();
    void raiseUpToDate();

    std::map<std::string, std::int64_t> servers_;
    std::string updateServer_;
    std::shared_ptr<const UpdateList> list_ = std::make_shared<const UpdateList>();
    std::vector<FileProgress> progress_;  // one per entry of list_, in its order
    // Name to index of its first entry: a release has up to some 100,000 files, each looked
    // up once by the check and once when done.
    std::unordered_map<std::string, std::size_t> index_;
    std::size_t settled_ = 0;  // entries done or with nothing to do
    std::uint32_t doneCount_ = 0;
    bool hasList_ = false;         // a list was stored (the empty one before is none)
    bool upToDateRaised_ = false;  // AllFilesUpToDate was raised for the current list
    std::atomic<std::uint64_t> receivedBytes_{0};
    std::atomic<bool> diskFull_{false};
    std::string selectedFolder_;
    std::map<std::string, WorkingFolder> folders_;
};

}  // namespace updater::states
