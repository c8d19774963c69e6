#include "updater/tasks/list_trust.h"

#include "app/log.h"

namespace updater::tasks {
namespace {

// What the recorded state refuses of list, logged; true when it allows it.
bool isNotOlderThanRecorded(const UpdateList& list, const ListExpectation& expected) {
    if (!expected.record)
        return true;
    const InstalledRecord& record = *expected.record;
    if (record.version) {
        if (*list.version < *record.version) {
            LOG_ERROR << "the file list's version " << *list.version
                      << " is lower than the verified version " << *record.version
                      << ": an older list replayed";
            return false;
        }
        return true;
    }
    // A record of an earlier build holds a time only. One far ahead of the clock came from a
    // list signed on a wrong clock; holding to it would refuse every list until that date.
    if (record.published > expected.now + kMaxClockAheadSeconds) {
        LOG_WARNING << "the recorded publication time " << record.published
                    << " lies ahead of this computer's clock; it is not held to";
        return true;
    }
    if (*list.published < record.published) {
        LOG_ERROR << "the file list was published at " << *list.published
                  << ", before the installed release (" << record.published
                  << "): an older release replayed";
        return false;
    }
    return true;
}

}  // namespace

bool isListForThisRun(const UpdateList& list, const ListExpectation& expected) {
    if (list.envelopeMalformed) {
        LOG_ERROR << "the file list's product, branch, version, publication time or expiry is "
                     "of the wrong type";
        return false;
    }
    if (list.product != expected.product) {
        LOG_ERROR << "the file list is for the product \"" << list.product.value_or("")
                  << "\", not \"" << expected.product << "\"";
        return false;
    }
    if (list.branch != expected.branch) {
        LOG_ERROR << "the file list is for the branch \"" << list.branch.value_or("")
                  << "\", not \"" << expected.branch << "\"";
        return false;
    }
    if (!list.version || !list.published) {
        LOG_ERROR << "the file list has no version or no publication time";
        return false;
    }
    if (*list.published < expected.floor) {
        LOG_ERROR << "the file list was published at " << *list.published
                  << ", before this build's floor (" << expected.floor << "): an old release";
        return false;
    }
    if (*list.published > expected.now + kMaxClockAheadSeconds) {
        LOG_ERROR << "the file list was published at " << *list.published
                  << ", more than a day ahead of this computer's clock (" << expected.now << ")";
        return false;
    }
    if (list.expires && *list.expires <= expected.now) {
        LOG_ERROR << "the file list expired " << (expected.now - *list.expires)
                  << " seconds ago: a mirror may be holding back newer releases";
        return false;
    }
    if (!isNotOlderThanRecorded(list, expected))
        return false;
    // The MD5 alone is no check against a forger, and without a size a download has no bound
    // of its own: a signed list gives both for every file it installs.
    for (const FileEntry& entry : list.files) {
        if (!entry.shouldBeRemoved && (entry.sha256.empty() || !entry.size)) {
            LOG_ERROR << "the file list names a file without a size and SHA-256: "
                      << entry.filename;
            return false;
        }
    }
    return true;
}

}  // namespace updater::tasks
