#include "updater/tasks/file_tasks.h"

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <system_error>
#include <vector>

#include "app/app_config.h"
#include "app/log.h"
#include "net/url_for_log.h"
#include "platform/access_mode.h"
#include "platform/narrow_names.h"
#include "updater/tasks/file_functions.h"
#include "updater/tasks/install_path.h"

namespace updater::tasks {
namespace fs = std::filesystem;
namespace {

constexpr int kDownloadAttempts = 10;

void logUnsafeName(const std::string& filename) {
    LOG_ERROR << "refusing a file name outside the installation folder: " << filename;
}

// Temporary files of downloads that never finished (the process was killed).
void removeLeftoverDownloads(const fs::path& folder) {
    std::error_code error;
    for (fs::directory_iterator entry(folder, error), end; !error && entry != end;
         entry.increment(error)) {
        // A name without a narrow form is none of ours: left alone.
        std::string name;
        if (entry->is_regular_file(error) &&
            platform::narrowFromPath(entry->path().filename(), name) &&
            isTemporaryDownloadName(name))
            fs::remove(entry->path(), error);
    }
}

struct CheckDecision {
    bool needsDownload = false;
    bool needsRemove = false;
};

// The file check's decisions, made by the check task and a helper on the other worker
// together: each takes the next undecided entry until none is left, so the hashing runs on
// both workers when the other one is free and on one when it is busy or never comes.
//
// Threads: run() on any number of threads; finish() on the check task's thread; decisions()
// after finish().
class CheckWork {
public:
    CheckWork(fs::path folder, std::vector<FileEntry> files)
        : folder_(std::move(folder)), files_(std::move(files)), decisions_(files_.size()) {}

    void run() {
        for (std::size_t i = next_++; i < files_.size(); i = next_++) {
            decisions_[i] = decide(files_[i]);
            std::lock_guard<std::mutex> guard(lock_);
            ++decided_;
            if (decided_ == files_.size())
                allDecided_.notify_all();
        }
    }

    // run(), then waits for the entries another thread is still deciding.
    void finish() {
        run();
        std::unique_lock<std::mutex> guard(lock_);
        allDecided_.wait(guard, [&] { return decided_ == files_.size(); });
    }

    const std::vector<FileEntry>& files() const { return files_; }
    const std::vector<CheckDecision>& decisions() const { return decisions_; }

private:
    CheckDecision decide(const FileEntry& entry) const {
        CheckDecision decision;
        fs::path path;
        if (!resolveInstallPath(folder_, entry.filename, path)) {
            logUnsafeName(entry.filename);
            decision.needsDownload = true;  // its download task refuses it: the run shows the error
            return decision;
        }
        const bool present = pathExists(path);
        decision.needsRemove = entry.shouldBeRemoved && present;
        decision.needsDownload = !entry.shouldBeRemoved && !checkFileMD5(path, entry.md5);
        if (present && entry.mayBeModified)
            decision.needsDownload = false;
        return decision;
    }

    const fs::path folder_;
    const std::vector<FileEntry> files_;
    std::vector<CheckDecision> decisions_;  // each written by the thread that took its index
    std::atomic<std::size_t> next_{0};
    std::mutex lock_;
    std::condition_variable allDecided_;
    std::size_t decided_ = 0;  // guarded by lock_
};

// The second worker's share of a file check.
class CheckHelperTask final : public TaskBase {
public:
    explicit CheckHelperTask(std::shared_ptr<CheckWork> work) : work_(std::move(work)) {}
    bool execute() override {
        work_->run();
        return true;
    }

private:
    const std::shared_ptr<CheckWork> work_;
};

}  // namespace

bool CheckFilesTask::execute() {
    removeLeftoverDownloads(folder_);
    UpdateList list = api->updateState.getUpdateList();
    if (app::AppConfig::instance().getBool("Debug.DisableUpdation", "0")) {
        // Updating is switched off: nothing is checked, fetched or removed.
        for (const FileEntry& entry : list.files)
            api->updateState.setFileFlags(entry.filename, false, false);
    } else {
        auto work = std::make_shared<CheckWork>(folder_, std::move(list.files));
        api->pool.post(std::make_shared<CheckHelperTask>(work));
        work->finish();
        // In list order, as one thread would have set them.
        for (std::size_t i = 0; i < work->files().size(); ++i) {
            const CheckDecision& decision = work->decisions()[i];
            api->updateState.setFileFlags(work->files()[i].filename, decision.needsDownload,
                                          decision.needsRemove);
        }
    }
    api->updateState.announceCheckResult();
    return true;
}

SuperDownloadFileTask::SuperDownloadFileTask(UpdaterApi* api, std::string url, fs::path folder,
                                             std::string filename, std::string md5,
                                             bool mayBeModified, std::string accessMode,
                                             std::optional<std::uint64_t> size,
                                             std::shared_ptr<CURLListener> listener)
    : NetworkBaseTask(api),
      url_(std::move(url)),
      folder_(std::move(folder)),
      filename_(std::move(filename)),
      md5_(std::move(md5)),
      mayBeModified_(mayBeModified),
      accessMode_(std::move(accessMode)),
      size_(size),
      listener_(std::move(listener)) {
    client.setListener(listener_.get());
}

SuperDownloadFileTask::~SuperDownloadFileTask() {
    client.setListener(nullptr);
}

bool SuperDownloadFileTask::execute() {
    fs::path target;
    if (!resolveInstallPath(folder_, filename_, target)) {
        logUnsafeName(filename_);
        return false;
    }
    if (pathExists(target) && (checkFileMD5(target, md5_) || mayBeModified_)) {
        api->updateState.markFileDone(filename_, false);
        return true;
    }
    std::error_code error;
    fs::create_directories(target.parent_path(), error);

    // In the installation folder itself, so the final rename stays on one file system.
    const fs::path temporary = folder_ / (randomString(10) + ".download");
    if (!downloadFile(url_, temporary, md5_))
        return false;

    // A file that cannot take its place fails the run: the player must not start without it.
    if (!replaceFile(temporary, target))
        return false;
    if (unsigned mode = 0; parseAccessMode(accessMode_, mode))
        platform::applyAccessMode(target, mode);
    api->updateState.markFileDone(filename_, true);
    return true;
}

bool SuperDownloadFileTask::downloadFile(const std::string& url, const fs::path& temporary,
                                         const std::string& md5) {
    const bool done = retry(kDownloadAttempts, true, [&] {
        std::string md5Hex;
        if (client.requestFile(url, temporary, md5Hex, size_) && md5Hex == md5)
            return true;
        std::error_code error;
        fs::remove(temporary, error);
        return false;
    });
    if (!done) {
        BRUMEWELL_LOG_AS(app::LogLevel::Error,
                         "updater::tasks::SuperDownloadFileTask::downloadFile")
            << net::urlForLog(url) << " failed to download!";
    }
    return done;
}

bool RemoveFileTask::execute() {
    fs::path path;
    bool removed = false;
    if (resolveInstallPath(folder_, filename_, path)) {
        removed = removeFile(path);
    } else {
        logUnsafeName(filename_);
    }
    api->updateState.markFileDone(filename_, true);
    return removed;
}

}  // namespace updater::tasks
