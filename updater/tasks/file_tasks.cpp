#include "updater/tasks/file_tasks.h"

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <system_error>
#include <utility>
#include <vector>

#include "app/app_config.h"
#include "app/log.h"
#include "net/url_for_log.h"
#include "platform/access_mode.h"
#include "platform/file_names.h"
#include "platform/narrow_names.h"
#include "platform/remove_entry.h"
#include "updater/tasks/delta_download.h"
#include "updater/tasks/disk_space_check.h"
#include "updater/tasks/file_functions.h"
#include "updater/tasks/install_path.h"
#include "updater/tasks/patch_download.h"
#include "updater/tasks/patch_work.h"

namespace updater::tasks {
namespace fs = std::filesystem;
namespace {

constexpr int kDownloadAttempts = 10;
// Of those, how many may fetch the compressed form: a mirror may lack it or hold a bad copy,
// and the plain form is always there.
constexpr int kCompressedAttempts = 3;

void logUnsafeName(const std::string& filename) {
    LOG_ERROR << "refusing a file name outside the installation folder: " << filename;
}

// Whether the job's target may be written. The check resolved it, but links in the folder
// may have changed since (another process), so the way to it is looked at again right
// before the disk is touched.
bool stillInside(const states::FileJob& job) {
    fs::path again;
    return !job.target.empty() && resolveInstallPath(job.folder, job.filename, again);
}

// The temporary file a download of the entry resumes from; empty when it cannot resume (its
// size is not listed: nothing would bound what is kept).
std::string resumableName(const FileEntry& entry) {
    if (!entry.size)
        return {};
    return resumableDownloadName(hasStrongCheck(entry) ? entry.sha256 : entry.md5, entry.filename);
}

// Whether a whole download a killed run began is there to be resumed.
bool hasPartialDownload(const fs::path& path) {
    std::error_code error;
    return fs::is_regular_file(fs::symlink_status(path, error)) && fs::file_size(path, error) > 0 &&
           !error;
}

// The bytes a download's temporary file holds; 0 when there is none or it is no regular file.
std::uint64_t keptBytes(const fs::path& path) {
    std::error_code error;
    if (!fs::is_regular_file(fs::symlink_status(path, error)))
        return 0;
    const std::uint64_t size = fs::file_size(path, error);
    return error ? 0 : size;
}

// Whether the next attempt fetches the entry's compressed form. A frame cannot be continued
// from its middle, so a beginning the temporary file holds (an earlier attempt's, or a killed
// run's) is finished from the plain form when its rest is fewer bytes than the whole frame,
// and is deleted otherwise.
bool useCompressedForm(const FileEntry& entry, const fs::path& temporary, int failures) {
    if (!entry.zstd || !entry.size || failures >= kCompressedAttempts)
        return false;
    const std::uint64_t kept = keptBytes(temporary);
    if (kept == 0)
        return true;
    if (kept <= *entry.size && *entry.size - kept <= entry.zstd->size)
        return false;
    std::error_code error;
    fs::remove(temporary, error);
    return true;
}

// Temporary files of downloads that never finished (the process was killed), but those a
// download of the list may resume from; and whatever else stands under such a name (a
// folder, a link, a FIFO, a second name of a file elsewhere), which would fail every run.
void removeLeftoverDownloads(const fs::path& folder, const UpdateList& list) {
    std::set<std::string> resumable;
    for (const FileEntry& entry : list.files)
        if (!entry.shouldBeRemoved)
            resumable.insert(resumableName(entry));
    std::error_code error;
    for (fs::directory_iterator entry(folder, error), end; !error && entry != end;
         entry.increment(error)) {
        // A name without a narrow form is none of ours: left alone.
        std::string name;
        if (platform::narrowFromPath(entry->path().filename(), name) &&
            isTemporaryDownloadName(name) &&
            (!resumable.count(name) || !platform::isSoleRegularFile(entry->path())))
            platform::removeEntry(entry->path());
    }
}

// The file check's jobs, made by the check task and a helper on the other worker together:
// each takes the next undecided entry until none is left, so the hashing runs on both
// workers when the other one is free and on one when it is busy or never comes.
//
// Threads: run() on any number of threads; finish() on the check task's thread; jobs()
// after finish(); stop() from any thread.
class CheckWork {
public:
    CheckWork(fs::path folder, std::shared_ptr<const UpdateList> list,
              std::shared_ptr<std::atomic<bool>> stopped)
        : folder_(std::move(folder)),
          list_(std::move(list)),
          stopped_(std::move(stopped)),
          jobs_(list_->files.size()) {}

    // The run ends: a hashing stops within a chunk, the entries left are passed over.
    void stop() { *stopped_ = true; }
    bool stopped() const { return *stopped_; }

    void run() {
        const std::vector<FileEntry>& files = list_->files;
        for (std::size_t i = next_++; i < files.size(); i = next_++) {
            jobs_[i] = decide(std::shared_ptr<const FileEntry>(list_, &files[i]));
            std::lock_guard<std::mutex> guard(lock_);
            ++decided_;
            if (decided_ == files.size())
                allDecided_.notify_all();
        }
    }

    // run(), then waits for the entries another thread is still deciding.
    void finish() {
        run();
        std::unique_lock<std::mutex> guard(lock_);
        allDecided_.wait(guard, [&] { return decided_ == list_->files.size(); });
    }

    // In list order; taken apart by the caller.
    std::vector<states::FileJob>& jobs() { return jobs_; }

private:
    // entry shares the stored list.
    states::FileJob decide(std::shared_ptr<const FileEntry> entry) const {
        states::FileJob job;
        job.filename = entry->filename;
        if (stopped())
            return job;
        fs::path target;
        if (!resolveInstallPath(folder_, entry->filename, target)) {
            logUnsafeName(entry->filename);
            job.needsDownload = true;  // its download task refuses it: the run shows the error
        } else {
            const FileNeeds needs = fileNeeds(target, *entry, stopped_.get());
            job.needsDownload = needs.download;
            job.needsRemove = needs.remove;
        }
        if (!job.needsDownload && !job.needsRemove)
            return job;  // the name is all the model needs of a file that is up to date
        job.folder = folder_;
        job.target = std::move(target);
        if (job.needsDownload)
            job.entry = std::move(entry);
        return job;
    }

    const fs::path folder_;
    const std::shared_ptr<const UpdateList> list_;
    const std::shared_ptr<std::atomic<bool>> stopped_;
    std::vector<states::FileJob> jobs_;  // each written by the thread that took its index
    std::atomic<std::size_t> next_{0};
    std::mutex lock_;
    std::condition_variable allDecided_;
    std::size_t decided_ = 0;  // guarded by lock_
};

// The second worker's share of a file check.
class CheckHelperTask final : public TaskBase {
public:
    explicit CheckHelperTask(std::shared_ptr<CheckWork> work) : work_(std::move(work)) {}
    void interrupt() override { work_->stop(); }
    bool execute() override {
        work_->run();
        return true;
    }

private:
    const std::shared_ptr<CheckWork> work_;
};

// The other worker's share of a patch, with a client of its own that reports to the same
// listener.
class PatchHelperTask final : public NetworkBaseTask {
public:
    PatchHelperTask(UpdaterApi* api, std::shared_ptr<PatchWork> work,
                    std::shared_ptr<CURLListener> listener)
        : NetworkBaseTask(api), work_(std::move(work)), listener_(std::move(listener)) {
        client.setListener(listener_.get());
    }
    ~PatchHelperTask() override { client.setListener(nullptr); }

    bool execute() override {
        work_->help(client, interrupted);
        return true;
    }

private:
    const std::shared_ptr<PatchWork> work_;
    const std::shared_ptr<CURLListener> listener_;
};

}  // namespace

bool CheckFilesTask::execute() {
    std::shared_ptr<const UpdateList> list = api->updateState.getUpdateList();
    if (app::AppConfig::instance().getBool("Debug.DisableUpdation", "0")) {
        // Updating is switched off: nothing is checked, fetched or removed.
        for (const FileEntry& entry : list->files)
            api->updateState.setFileFlags(entry.filename, false, false);
        api->updateState.announceCheckResult();
        return true;
    }
    // Switched off, the folder stays exactly as it is: leftovers go only when updating.
    removeLeftoverDownloads(folder_, *list);
    auto work = std::make_shared<CheckWork>(folder_, std::move(list), stopped_);
    api->pool.post(std::make_shared<CheckHelperTask>(work));
    work->finish();
    if (work->stopped())
        return false;  // the run is over: what was left undecided must not look up to date
    // In list order, as one thread would have set them; the jobs go to the run, the model
    // keeps only what the screens show.
    std::vector<states::FileJob> jobs;
    for (states::FileJob& job : work->jobs()) {
        api->updateState.setFileFlags(job.filename, job.needsDownload, job.needsRemove);
        if (job.needsDownload || job.needsRemove)
            jobs.push_back(std::move(job));
    }
    // After the result is announced: a download that ends early then finds its entry counted.
    api->updateState.announceCheckResult();
    if (!jobs.empty() && sink_)
        sink_(std::move(jobs));
    return true;
}

SuperDownloadFileTask::SuperDownloadFileTask(UpdaterApi* api, states::FileJob job,
                                             std::shared_ptr<CURLListener> listener)
    : NetworkBaseTask(api), job_(std::move(job)), listener_(std::move(listener)) {
    client.setListener(listener_.get());
}

SuperDownloadFileTask::~SuperDownloadFileTask() {
    client.setListener(nullptr);
}

bool SuperDownloadFileTask::execute() {
    if (api->updateState.diskFull()) {
        LOG_INFO << "not downloading " << job_.filename << ": the disk is full";
        return true;  // the full disk is the run's error, shown once
    }
    if (!stillInside(job_)) {
        logUnsafeName(job_.filename);
        return false;
    }
    const fs::path& target = job_.target;
    const FileEntry& entry = *job_.entry;
    // The file may have changed since the check (another program, an earlier task): the same
    // rule looks at it again.
    const FileNeeds needs = fileNeeds(target, entry, &interrupted);
    if (!needs.download) {
        api->updateState.markFileDone(job_.filename, false);
        return true;
    }
    std::error_code error;
    fs::create_directories(target.parent_path(), error);

    // In the installation folder itself, so the final rename stays on one file system. A
    // patch builds under a name of its own, which the next run deletes: the whole download's
    // resumable name only ever holds a beginning of the whole file.
    const std::string resumable = resumableName(entry);
    const fs::path whole =
        job_.folder / (resumable.empty() ? makeTemporaryDownloadName() : resumable);
    const fs::path patchTemporary = job_.folder / makeTemporaryDownloadName();
    bool patched = false;
    // A whole download a killed run began is resumed rather than patched anew. A delta from
    // the copy's own version comes first, then the chunks, then the whole file.
    const bool resuming = hasPartialDownload(whole);
    if (const DeltaRef* delta = deltaFor(entry, needs.localSha256);
        delta && !interrupted && !resuming) {
        patched = applyDelta(client, job_, *delta, patchTemporary);
        if (!patched && !interrupted) {
            if (lacksRoom())
                return reportDiskFull();
            LOG_INFO << "patching " << job_.filename << " without its delta instead";
        }
    }
    if (!patched && !interrupted && canPatch(job_) && !resuming) {
        patched = patchFile(
            client, job_, patchTemporary, interrupted, [this](std::shared_ptr<PatchWork> work) {
                api->pool.post(std::make_shared<PatchHelperTask>(api, std::move(work), listener_));
            });
        if (!patched && !interrupted) {
            if (lacksRoom())
                return reportDiskFull();
            LOG_INFO << "downloading the whole of " << job_.filename << " instead";
        }
    }
    if (!patched && !downloadFile(entry.url, whole))
        return diskFull_ ? reportDiskFull() : false;
    const fs::path& temporary = patched ? patchTemporary : whole;

    // A file that cannot take its place fails the run: the player must not start without it.
    if (!replaceFile(temporary, target))
        return false;
    if (unsigned mode = 0; parseAccessMode(entry.accessMode, mode))
        platform::applyAccessMode(target, mode);
    api->updateState.markFileDone(job_.filename, true);
    return true;
}

bool SuperDownloadFileTask::downloadFile(const std::string& url, const fs::path& temporary) {
    const FileEntry& entry = *job_.entry;
    const bool strong = hasStrongCheck(entry);
    net::FileRequest request;
    request.digest = strong ? net::DigestKind::kSha256 : net::DigestKind::kMd5;
    request.maxBytes = entry.size;
    request.resume = entry.size.has_value();
    bool unwritable = false;
    diskFull_ = false;
    int compressedFailures = 0;
    const bool done = retry(kDownloadAttempts, true, [&] {
        const bool compressed = useCompressedForm(entry, temporary, compressedFailures);
        request.compressedBytes.reset();
        if (compressed)
            request.compressedBytes = entry.zstd->size;
        net::FileResult result;
        if (!client.requestFile(compressed ? entry.zstd->url : url, temporary, request, result)) {
            if (compressed)
                ++compressedFailures;
            // A temporary file that cannot be created (logged), or a full disk, fails the
            // task at once: no attempt would do better. Otherwise what arrived stays for the
            // next attempt.
            unwritable = result.unwritable;
            diskFull_ = result.diskFull;
            return unwritable || diskFull_;
        }
        if (strong ? result.bytes == *entry.size && result.digestHex == entry.sha256
                   : result.digestHex == entry.md5)
            return true;
        if (compressed)
            ++compressedFailures;
        LOG_WARNING << "the download of " << job_.filename << (compressed ? " (compressed)" : "")
                    << " is not the listed content: starting over";
        std::error_code error;
        fs::remove(temporary, error);
        return false;
    });
    if (unwritable || diskFull_)
        return false;
    if (!done) {
        BRUMEWELL_LOG_AS(app::LogLevel::Error,
                         "updater::tasks::SuperDownloadFileTask::downloadFile")
            << net::urlForLog(url) << " failed to download!";
    }
    return done;
}

bool SuperDownloadFileTask::lacksRoom() const {
    std::uint64_t free = 0;
    return api->services().freeSpace(job_.folder, free) && free < *job_.entry->size;
}

bool SuperDownloadFileTask::reportDiskFull() {
    std::uint64_t free = 0;
    api->services().freeSpace(job_.folder, free);
    const std::uint64_t needed = job_.entry->size.value_or(0) + kDiskReservePerFile;
    const std::string text = notEnoughDiskSpaceText(needed, free);
    LOG_ERROR << text << " (" << job_.filename << ": " << needed << " bytes needed, " << free
              << " free)";
    if (api->updateState.markDiskFull())
        api->errorState.setError(text);
    return true;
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
