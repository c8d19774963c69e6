#include "updater/tasks/version_check_tasks.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/log.h"
#include "app/version.h"
#include "net/list_signature.h"
#include "net/md5.h"
#include "net/url_for_log.h"
#include "updater/tasks/install_path.h"
#include "updater/tasks/published_state.h"
#include "updater/tasks/server_order.h"

namespace updater::tasks {
namespace {

constexpr int kAttempts = 3;

std::uint64_t secondsNow() {
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    return static_cast<std::uint64_t>(
        std::chrono::duration_cast<std::chrono::seconds>(now).count());
}

// Whether a signed list may be installed: its signature by one of keys over exactly listBytes,
// not expired, and not older than what the installation in folder installed last of branch. Logs
// why not, one line.
bool isTrustedList(const std::string& listBytes, const std::string& signature,
                   const std::vector<std::string>& keys, const UpdateList& list,
                   const std::filesystem::path& folder, const std::string& branch) {
    switch (net::checkListSignature(listBytes, signature, keys)) {
        case net::ListSignature::kValid:
            break;
        case net::ListSignature::kMalformed:
            LOG_ERROR << "the file list's signature is malformed (" << signature.size()
                      << " bytes, not " << net::kListSignatureBytes << ")";
            return false;
        case net::ListSignature::kNoKey:
            LOG_ERROR << "the file list is not signed by a key of this build";
            return false;
    }
    if (list.timesMalformed) {
        LOG_ERROR << "the file list's publication time or expiry is not a whole number";
        return false;
    }
    const std::uint64_t now = secondsNow();
    if (list.expires && *list.expires <= now) {
        LOG_ERROR << "the file list expired " << (now - *list.expires)
                  << " seconds ago: a mirror may be holding back newer releases";
        return false;
    }
    const std::optional<std::uint64_t> installed = readInstalledPublished(folder, branch);
    if (installed && list.published.value_or(0) < *installed) {
        LOG_ERROR << "the file list was published at " << list.published.value_or(0)
                  << ", before the installed release (" << *installed
                  << "): an older release replayed";
        return false;
    }
    return true;
}

}  // namespace

std::string productForBranch(const std::string& product, const std::string& branch) {
    if (branch == kDefaultBranch)
        return product;
    return net::md5Hex(product + "_brumewell");
}

bool CheckVersionGetUpdateListTask::execute() {
    const std::vector<std::string> servers =
        versionCheckOrder(api->updateState.getUpdateServer(), api->updateState.getServers(),
                          api->settings().fallbackServerUrl);
    const std::string product = productForBranch(product_, branch_);
    // Only the pool's teardown interrupts a task, and then the run is over: the client refuses
    // every request after an interrupt, so no further attempt (or pause) is made.
    for (std::size_t i = 0; i < servers.size() && !interrupted; ++i) {
        if (i > 0) {
            LOG_WARNING << "the version check failed on " << net::urlForLog(servers[i - 1])
                        << ", trying the next server: " << net::urlForLog(servers[i]);
        }
        if (retry(kAttempts, true, [&] { return fetchListFrom(servers[i], product); }))
            return true;
    }
    return false;
}

bool CheckVersionGetUpdateListTask::fetchListFrom(const std::string& server,
                                                  const std::string& product) {
    {
        UpdateList list;
        if (!client.requestCheckVersionGetUpdateList(server, product, app::kVersion, branch_, list))
            return false;
        const std::vector<std::string>& keys = api->settings().manifestKeys;
        if (!keys.empty()) {
            const std::string listBytes = client.responseBody();
            std::string signature;
            if (!client.requestListSignature(server, product, app::kVersion, branch_, signature)) {
                LOG_ERROR << "the file list's signature could not be fetched";
                return false;
            }
            if (!isTrustedList(listBytes, signature, keys, list, api->updateState.getSelectedPath(),
                               branch_))
                return false;
        }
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
    }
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

bool RecordInstalledReleaseTask::execute() {
    UpdaterApi& api = run_->updaterApi();
    // Without keys nothing is checked, so nothing is recorded: the folder stays as it was.
    if (api.settings().manifestKeys.empty())
        return true;
    std::string branch = run_->branch();
    if (branch.empty())
        branch = kDefaultBranch;
    const std::optional<std::uint64_t> published = api.updateState.getUpdateList()->published;
    // A failed record only weakens the next check; the release is in place either way.
    if (published)
        writeInstalledPublished(api.updateState.getSelectedPath(), branch, *published);
    return true;
}

bool ErrorTask::execute() {
    api->errorState.setError(message_);
    return true;
}

}  // namespace updater::tasks
