#pragma once
// The room the downloads need, asked of the installation's file system before the first
// byte, so that a full disk ends the run before it changed anything rather than half way.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "net/curl_listener.h"
#include "tasks/task_base.h"
#include "updater/states/file_job.h"
#include "updater/updater_api.h"

namespace updater::tasks {

// Kept free beyond the files themselves. Per file: its last block is taken whole (4 KiB is
// the usual block of NTFS and ext4), with its directory entry. On top, a fixed reserve: the
// log and other programs go on writing during the run, and a system disk filled to the last
// byte breaks the user's other programs. The replaced files need nothing more: each
// temporary copy lies beside an old file whose space is already counted as used.
inline constexpr std::uint64_t kDiskReservePerFile = 4096;
inline constexpr std::uint64_t kDiskReserve = 64ull << 20;

// What the downloads among jobs take on disk, reserve included; 0 when none downloads;
// nothing when a download's size is unknown (a list without sizes). Saturates rather than
// wraps on a list's absurd sizes.
std::optional<std::uint64_t> diskSpaceNeeded(const std::vector<states::FileJob>& jobs);

// "Not enough disk space: N MB needed, M MB free", in the update screen's megabytes of 2^20
// bytes; needed rounded up and free rounded down, so N > M whenever needed > free.
std::string notEnoughDiskSpaceText(std::uint64_t needed, std::uint64_t free);

// Hands the file check's jobs to UpdaterApi::postFileJobs when the installation's file
// system has room for the downloads, or when that cannot be known (logged). Short of room,
// it shows the error and fails, and no job runs. The listener is held until the jobs are
// handed on.
class StartFileJobsTask final : public TaskBase, public UpdaterApiChild {
public:
    StartFileJobsTask(UpdaterApi* api, std::vector<states::FileJob> jobs,
                      TaskBase::Ptr extraOnFailure, std::shared_ptr<CURLListener> listener)
        : UpdaterApiChild(api),
          jobs_(std::move(jobs)),
          extraOnFailure_(std::move(extraOnFailure)),
          listener_(std::move(listener)) {}
    bool execute() override;

private:
    bool hasRoom() const;

    std::vector<states::FileJob> jobs_;
    TaskBase::Ptr extraOnFailure_;
    std::shared_ptr<CURLListener> listener_;
};

}  // namespace updater::tasks
