#include "updater/tasks/version_check_tasks.h"

#include <string>
#include <utility>
#include <vector>

#include "app/log.h"
#include "app/version.h"
#include "net/md5.h"
#include "updater/tasks/install_path.h"

namespace updater::tasks {
namespace {

constexpr int kAttempts = 3;

}  // namespace

std::string productForBranch(const std::string& product, const std::string& branch) {
    if (branch == kDefaultBranch)
        return product;
    return net::md5Hex(product + "_brumewell");
}

bool CheckVersionGetUpdateListTask::execute() {
    std::string server = api->updateState.getUpdateServer();
    if (server.empty())
        server = api->settings().fallbackServerUrl;
    const std::string product = productForBranch(product_, branch_);
    // Only the pool's teardown interrupts a task, and then the run is over: the client refuses
    // every request after an interrupt, so no further attempt (or pause) is made.
    return retry(kAttempts, true, [&] {
        UpdateList list;
        if (!client.requestCheckVersionGetUpdateList(server, product, app::kVersion, branch_, list))
            return false;
        // Two entries for one file would race each other's downloads and never both finish:
        // such a list is as unreadable as a malformed one.
        std::vector<std::string> names;
        for (const FileEntry& entry : list.files)
            names.push_back(entry.filename);
        if (std::string duplicate; findDuplicateName(names, duplicate)) {
            LOG_ERROR << "the file list names a file twice: " << duplicate;
            return false;
        }
        // A name the updater makes or sweeps itself (its lock file, a temporary download)
        // would be replaced or deleted by the updater's own work: refused the same way.
        if (std::string reserved; findReservedName(names, reserved)) {
            LOG_ERROR << "the file list names a file of the updater's own: " << reserved;
            return false;
        }
        api->updateState.setUpdateList(std::move(list));
        return true;
    });
}

bool StartUpdateTask::execute() {
    std::string branch = run_->branch();
    if (branch.empty())
        branch = kDefaultBranch;
    UpdaterApi& api = run_->updaterApi();
    auto check = api.factory.makeCheckVersionGetUpdateListTask(branch, kProduct);
    check->addOnFailure(api.factory.makeErrorTask(kVersionCheckError));
    api.pool.post(check);
    return true;
}

bool ErrorTask::execute() {
    api->errorState.setError(message_);
    return true;
}

}  // namespace updater::tasks
