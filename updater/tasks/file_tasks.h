#pragma once
// Bringing the installation folder in line with the release: the check, one download and
// one removal per file.

#include <atomic>
#include <filesystem>
#include <memory>
#include <string>

#include "net/curl_listener.h"
#include "tasks/task_base.h"
#include "updater/states/file_job.h"
#include "updater/tasks/network_base_task.h"
#include "updater/updater_api.h"

namespace updater::tasks {

// Decides every entry's job (its download and removal flags, and the entry a download
// reads), sets the flags in the model and announces the result, then hands the jobs with
// something to do to sink (never called with none). Also removes temporary download files
// that a killed run left in the folder, but the partial downloads of the list's entries, which
// their downloads continue.
class CheckFilesTask final : public TaskBase, public UpdaterApiChild {
public:
    CheckFilesTask(UpdaterApi* api, std::filesystem::path folder, states::FileJobSink sink)
        : UpdaterApiChild(api), folder_(std::move(folder)), sink_(std::move(sink)) {}
    bool execute() override;
    // The window closes: the hashing of a file, however large, stops within a chunk.
    void interrupt() override { *stopped_ = true; }

private:
    std::filesystem::path folder_;
    states::FileJobSink sink_;
    // Shared with the check's helper on the other worker, which may outlive this task.
    const std::shared_ptr<std::atomic<bool>> stopped_ = std::make_shared<std::atomic<bool>>(false);
};

// Downloads one file (10 attempts) into a temporary file of the installation folder while
// its digest is computed, then replaces the old file with the verified copy. A name that would
// leave the folder (refused by the check, or by a second look right before the disk is
// touched) fails the task without touching the disk. A file whose entry names a chunk index
// and whose old copy is there is patched from it first (updater/tasks/patch_download.h), and
// downloaded whole when that fails. The task holds its listener, so the listener lives as long
// as the transfer that calls it.
class SuperDownloadFileTask final : public NetworkBaseTask {
public:
    SuperDownloadFileTask(UpdaterApi* api, states::FileJob job,
                          std::shared_ptr<CURLListener> listener);
    ~SuperDownloadFileTask() override;

    // A full disk ends the task with its own message as the run's error, and true: the
    // general update error a failed task brings would replace it. The file is not marked
    // done, and no download task starts after it.
    bool execute() override;

    // Fetches url into temporary until it is the job's content: by size and SHA-256 when the
    // job has both, else by MD5. With a known size the temporary file keeps what a broken
    // attempt received, and the next attempt asks for the rest; content that fails its check
    // is deleted, so the next attempt starts over. A write that fails for lack of room ends
    // the attempts at once (false, and diskFull()).
    bool downloadFile(const std::string& url, const std::filesystem::path& temporary);
    bool diskFull() const { return diskFull_; }

private:
    // Whether the disk's free room is known and smaller than the whole file.
    bool lacksRoom() const;
    // Shows the disk-space message once for the run; true (see execute()).
    bool reportDiskFull();

    const states::FileJob job_;
    bool diskFull_ = false;
    std::shared_ptr<CURLListener> listener_;
};

// Deletes one file (or marks it ".remove"); the entry is done either way.
class RemoveFileTask final : public TaskBase, public UpdaterApiChild {
public:
    RemoveFileTask(UpdaterApi* api, std::filesystem::path folder, std::string filename)
        : UpdaterApiChild(api), folder_(std::move(folder)), filename_(std::move(filename)) {}
    bool execute() override;

private:
    std::filesystem::path folder_;
    std::string filename_;
};

}  // namespace updater::tasks
