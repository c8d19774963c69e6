/*
 * Finds a file list this installation may follow and stores it in the update state, or sets the
 * run's error text. StartUpdateTask posts the check with an error task attached for failure. The
 * check walks the servers in order; each attempt goes through fetchListFrom, which on builds that
 * check signatures passes the list through key lookup, signature, binding and rollout before
 * accepting it. The check and its error task share a verdict, which separates a refused list from
 * a failed connection.
 */
#include "updater/tasks/version_check_tasks.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "app/log.h"
#include "app/version.h"
#include "net/list_signature.h"
#include "net/md5.h"
#include "net/sha256.h"
#include "net/update_list_reader.h"
#include "net/url_for_log.h"
#include "updater/tasks/list_keys.h"
#include "updater/tasks/list_names.h"
#include "updater/tasks/list_trust.h"
#include "updater/tasks/published_state.h"
#include "updater/tasks/rollout_state.h"
#include "updater/tasks/server_order.h"

namespace updater::tasks {
namespace {

constexpr int kAttempts = 3;
// A rollout's candidate is a file list like the live one, and its signature 64 bytes.
constexpr std::uint64_t kMaxCandidateBytes = 64 * 1024 * 1024;
// The cap leaves room above 64 bytes so that a signature of the wrong length, say 70 bytes, still
// arrives and is reported as malformed.
constexpr std::uint64_t kMaxSignatureBytes = 4096;

// A candidate list's path as the publisher names it, from the server's base URL: no scheme,
// no root, no way out of the server's tree ("updater/rollout/<sha256>.json").
bool isCandidateListPath(const std::string& path) {
    // Two dots are refused anywhere, even inside a name such as "a..b.json", which spares
    // splitting the path into its parts.
    if (path.empty() || path.front() == '/' || path.find("..") != std::string::npos ||
        path.find("//") != std::string::npos)
        return false;
    // An allow list: it keeps out ':' and with it a scheme, '?' and '#', the backslash, and '%',
    // which could spell dots or slashes in encoded form.
    for (const char c : path) {
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                           (c >= '0' && c <= '9') || c == '.' || c == '_' || c == '-' || c == '/';
        if (!plain)
            return false;
    }
    return true;
}

// Taken from the system clock, whose epoch is shared between machines; a steady clock's value
// would mean nothing next to a time written elsewhere.
std::uint64_t secondsNow() {
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    return static_cast<std::uint64_t>(
        std::chrono::duration_cast<std::chrono::seconds>(now).count());
}

// True means the list must not be used. The caller notes the refusal in its verdict; this function
// only logs the reason.
bool refuseForSignature(net::ListSignature verdict, const std::string& signature) {
    switch (verdict) {
        case net::ListSignature::kValid:
            return false;
        case net::ListSignature::kMalformed:
            LOG_ERROR << "the file list's signature is malformed (" << signature.size()
                      << " bytes, not " << net::kListSignatureBytes << ")";
            return true;
        case net::ListSignature::kNoKey:
            LOG_ERROR << "the file list is not signed by a key of this build";
            return true;
    }
    // Reached by a verdict outside the cases above, which is refused as well: kValid is the one
    // way to pass.
    return true;
}

}  // namespace

// The branch name is not part of the hash, so "beta" and "test" give the same value and are told
// apart by the branch sent beside it. An empty branch counts as another branch here, which is why
// StartUpdateTask fills in the default first.
std::string productForBranch(const std::string& product, const std::string& branch) {
    if (branch == kDefaultBranch)
        return product;
    return net::md5Hex(product + "_brumewell");
}

bool CheckVersionGetUpdateListTask::execute() {
    const std::vector<std::string> servers =
        versionCheckOrder(api->updateState.getUpdateServer(), api->updateState.getServers(),
                          api->settings().fallbackServerUrl);
    // The derived value is for the requests. The list's binding is checked against product_
    // itself, in fetchSignedList.
    const std::string product = productForBranch(product_, branch_);
    // Only the pool's teardown interrupts a task, and then the run is over: the client refuses
    // every request after an interrupt, so no further attempt (or pause) is made.
    for (std::size_t i = 0; i < servers.size() && !interrupted; ++i) {
        if (i > 0) {
            LOG_WARNING << "the version check failed on " << net::urlForLog(servers[i - 1])
                        << ", trying the next server: " << net::urlForLog(servers[i]);
        }
        // The first accepted list ends the walk. With three servers that all fail, nine attempts
        // are made before the task fails.
        if (retry(kAttempts, true, [&] { return fetchListFrom(servers[i], product); }))
            return true;
    }
    return false;
}

bool CheckVersionGetUpdateListTask::fetchListFrom(const std::string& server,
                                                  const std::string& product) {
    // A fresh list for each attempt, moved into the update state only after every check passed, so
    // a failed attempt leaves nothing behind there.
    UpdateList list;
    if (api->settings().checksSignatures()) {
        if (!fetchSignedList(server, product, list))
            return false;
    } else if (!client.requestCheckVersionGetUpdateList(server, product, app::kVersion, branch_,
                                                        list) ||
               !acceptListNames(list)) {
        return false;
    }
    api->updateState.setUpdateList(std::move(list));
    return true;
}

bool CheckVersionGetUpdateListTask::fetchSignedList(const std::string& server,
                                                    const std::string& product, UpdateList& list) {
    const UpdaterSettings& settings = api->settings();
    const std::uint64_t now = secondsNow();
    // What is verified is kept in the installation at once; a first run's folder is made
    // here, as its first download would make it, and held from then on.
    std::error_code ignored;
    std::filesystem::create_directories(api->updateState.getSelectedPath(), ignored);
    const std::filesystem::path folder = api->heldInstallFolder();
    std::vector<std::string> keys = settings.manifestKeys;
    // Without root keys the settings' manifest keys are used as they stand. With them, the attempt
    // goes on only when findListKeys reports kFound.
    if (!settings.rootKeys.empty()) {
        const FetchSmallFile fetch = [this](const std::string& url, std::size_t maxBytes,
                                            std::string& body) {
            return client.requestSmallFile(url, maxBytes, body);
        };
        // Both failures end the attempt, but only a refusal marks the verdict: an unreachable
        // server should lead to the connection text, not the verification one.
        switch (findListKeys(fetch, server, {settings.rootKeys, settings.rootThreshold}, folder,
                             now, keys)) {
            case ListKeysResult::kFound:
                break;
            case ListKeysResult::kUnreachable:
                return false;
            case ListKeysResult::kRefused:
                verdict_->setRefused();
                return false;
        }
    }
    // The signature first: no byte of the list is read before it is known to be signed.
    std::string signature;
    if (!client.requestListSignature(server, product, app::kVersion, branch_, signature)) {
        LOG_ERROR << "the file list's signature could not be fetched";
        return false;
    }
    if (!client.requestUpdateListBytes(server, product, app::kVersion, branch_))
        return false;
    // The check and the reader below both take client.responseBody(). Another request between them
    // could put different bytes there, and the list read would no longer be the one verified.
    if (refuseForSignature(net::checkListSignature(client.responseBody(), signature, keys),
                           signature)) {
        verdict_->setRefused();
        return false;
    }
    std::optional<UpdateList> read = net::readUpdateList(client.responseBody());
    if (!read)
        return false;
    list = std::move(*read);
    // The installed record is read before this run writes its own. The same expectation later
    // judges a rollout's candidate, so both lists are measured against the state before this
    // check.
    const ListExpectation expected{product_, branch_, settings.listFloor, now,
                                   readInstalledRecord(folder, branch_)};
    if (!isListForThisRun(list, expected)) {
        verdict_->setRefused();
        return false;
    }
    if (!followRollout(server, expected, keys, list))
        return false;
    // Names are checked after the rollout step because list may have become the candidate by then;
    // checking earlier would cover only the live list.
    if (!acceptListNames(list))
        return false;
    // Recorded before any file is fetched: an install cut off now must not let an older list
    // in next time. A failed record only weakens the next check.
    writeInstalledRecord(folder, branch_, {*list.published, list.version});
    return true;
}

bool CheckVersionGetUpdateListTask::followRollout(const std::string& server,
                                                  const ListExpectation& expected,
                                                  const std::vector<std::string>& keys,
                                                  UpdateList& list) {
    const std::filesystem::path folder = api->heldInstallFolder();
    // A candidate is the branch's list only for the share its live list gives it to: served
    // as the live list, it would move an installation into a rollout.
    if (list.rolloutCandidate) {
        LOG_ERROR << "the file list is a rollout's candidate, served as the branch's live list";
        verdict_->setRefused();
        return false;
    }
    // Without a rollout on the live list, the record of a release taken earlier is cleared, so it
    // cannot count as taken later.
    if (!list.rollout) {
        recordTakenRollout(folder, branch_, std::nullopt);
        return true;
    }
    const ListRollout rollout = *list.rollout;
    // Only the same release counts as taken; a record of an earlier rollout does not carry over to
    // a new one.
    const bool took = takenRolloutRelease(folder, branch_) == rollout.releaseId;
    // A draw given in the settings goes before the installation's own. It stays empty when neither
    // is available, which keeps an installation that has not taken the release outside.
    const std::optional<std::uint32_t> draw =
        api->settings().rolloutDraw ? api->settings().rolloutDraw : installationDraw(folder);
    // Having taken the release outweighs the halt and the percentage. An installation that joined
    // at 20 percent stays on the release when the share drops to 5 or the rollout is halted,
    // instead of falling back to the live list. The order matters too: draw is dereferenced only
    // once it is known to hold a value.
    if (!took && (rollout.halted || !draw || !isInsideRollout(*draw, rollout.percent))) {
        LOG_INFO << "release " << rollout.releaseId << " is rolled out to " << rollout.percent
                 << " % of installations" << (rollout.halted ? ", halted" : "")
                 << "; this one keeps the branch's list";
        recordTakenRollout(folder, branch_, std::nullopt);
        return true;
    }
    if (!isCandidateListPath(rollout.list)) {
        LOG_ERROR << "the rollout names its candidate list at a path of another shape";
        verdict_->setRefused();
        return false;
    }
    // The path is appended as it is, hence the shape check before this line: "a/b.json" is fetched
    // below the server's base, and its signature at "a/b.json.sig".
    const std::string url = server + "/" + rollout.list;
    std::string signature, bytes;
    // The small signature goes first, so when it is missing the candidate, which may be up to 64
    // MiB, is not downloaded at all.
    if (!client.requestSmallFile(url + ".sig", kMaxSignatureBytes, signature) ||
        !client.requestSmallFile(url, kMaxCandidateBytes, bytes)) {
        LOG_ERROR << "the rollout's candidate list could not be fetched";
        return false;
    }
    // The hash ties the candidate to this live list: another candidate, even one correctly signed,
    // is refused. The two are compared as text, so the list must spell the hash as sha256Hex does.
    if (net::sha256Hex(bytes) != rollout.sha256) {
        LOG_ERROR << "the rollout's candidate list is not the one the branch's list names";
        verdict_->setRefused();
        return false;
    }
    if (refuseForSignature(net::checkListSignature(bytes, signature, keys), signature)) {
        verdict_->setRefused();
        return false;
    }
    std::optional<UpdateList> candidate = net::readUpdateList(bytes);
    if (!candidate)
        return false;
    // The candidate must call itself one, carry the release the rollout names, and hold no rollout
    // of its own, so following a rollout ends after one step.
    if (!candidate->rolloutCandidate || candidate->releaseId != rollout.releaseId ||
        candidate->rollout) {
        LOG_ERROR << "the rollout's candidate list is not the release the rollout names";
        verdict_->setRefused();
        return false;
    }
    if (!isListForThisRun(*candidate, expected)) {
        verdict_->setRefused();
        return false;
    }
    LOG_INFO << "this installation takes release " << rollout.releaseId << ", rolled out to "
             << rollout.percent << " % of installations";
    // This record is what makes the next check find the release already taken.
    recordTakenRollout(folder, branch_, rollout.releaseId);
    list = std::move(*candidate);
    return true;
}

bool StartUpdateTask::execute() {
    std::string branch = run_->branch();
    if (branch.empty())
        branch = kDefaultBranch;
    UpdaterApi& api = run_->updaterApi();
    auto check =
        std::make_shared<CheckVersionGetUpdateListTask>(&api, branch, api.settings().product);
    // Attached before the post, so the error task is in place however soon the check fails. It
    // receives the check's own verdict object and reads it when it runs.
    check->addOnFailure(std::make_shared<VersionCheckErrorTask>(&api, check->verdict()));
    api.pool.post(check);
    return true;
}

bool VersionCheckErrorTask::execute() {
    // A refusal is not reset by later attempts: if one mirror's list is refused and the next
    // server cannot be reached, the verification text is shown.
    api->errorState.setError(verdict_->refused() ? kListNotVerifiedError : kVersionCheckError);
    return true;
}

// Succeeds although it reports a failure, since setting the message is its whole job.
bool ErrorTask::execute() {
    api->errorState.setError(message_);
    return true;
}

}  // namespace updater::tasks
