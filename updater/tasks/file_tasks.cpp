#include "updater/tasks/file_tasks.h"

#include <system_error>

#include "app/app_config.h"
#include "app/log.h"
#include "platform/access_mode.h"
#include "updater/tasks/file_functions.h"

namespace updater::tasks {
namespace fs = std::filesystem;
namespace {

constexpr int kDownloadAttempts = 10;

// A URL for the log: its query may carry a token, so it is cut off.
std::string urlForLog(const std::string& url) {
    return url.substr(0, url.find('?'));
}

void logUnsafeName(const std::string& filename) {
    LOG_ERROR << "refusing a file name outside the installation folder: " << filename;
}

// Temporary files of downloads that never finished (the process was killed).
void removeLeftoverDownloads(const fs::path& folder) {
    std::error_code error;
    for (fs::directory_iterator entry(folder, error), end; !error && entry != end;
         entry.increment(error)) {
        if (entry->is_regular_file(error) &&
            isTemporaryDownloadName(entry->path().filename().string()))
            fs::remove(entry->path(), error);
    }
}

}  // namespace

bool CheckFilesTask::execute() {
    removeLeftoverDownloads(folder_);
    const UpdateList list = api->updateState.getUpdateList();
    const bool disabled = app::AppConfig::instance().getBool("Debug.DisableUpdation", "0");
    for (const FileEntry& entry : list.files) {
        bool needsDownload = false;
        bool needsRemove = false;
        fs::path path;
        if (disabled) {
            // Updating is switched off: nothing is checked, fetched or removed.
        } else if (!resolveInstallPath(folder_, entry.filename, path)) {
            logUnsafeName(entry.filename);
            needsDownload = true;  // its download task refuses it and the run shows the error
        } else {
            const bool present = pathExists(path);
            needsRemove = entry.shouldBeRemoved && present;
            needsDownload = !entry.shouldBeRemoved && !checkFileMD5(path, entry.md5);
            if (present && entry.mayBeModified)
                needsDownload = false;
        }
        api->updateState.setFileFlags(entry.filename, needsDownload, needsRemove);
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
            << urlForLog(url) << " failed to download!";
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
