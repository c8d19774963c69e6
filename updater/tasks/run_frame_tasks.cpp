#include "updater/tasks/run_frame_tasks.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <system_error>

#include "app/log.h"
#include "app/log_api_loader.h"
#include "app/paths.h"
#include "platform/dynamic_library.h"
#include "platform/process_launch.h"
#include "updater/tasks/install_path.h"
#include "updater/updater_api.h"

namespace updater::tasks {
namespace fs = std::filesystem;

bool CheckFirewallTask::execute() {
    UpdaterApi& api = run_->updaterApi();
    bool enabled = false;
    const platform::HResult result = api.services().checkFirewall(enabled);
    // The call's result is tested as well as the flag, because enabled starts as false and would
    // read as blocked after a failed check. A successful check with enabled false reports true; a
    // failed one reports false.
    run_->firewallChecked(platform::succeeded(result) && !enabled);
    return true;
}

bool StartAddFirewallRule::execute() {
    const Services& services = run_->updaterApi().services();
    platform::LaunchRequest request;
    request.path = services.executablePath();
    request.arguments = {"--firewall"};
    services.startProcess(request, true);
    return true;
}

bool StartCheckWorkingFolderTask::execute() {
    UpdaterApi& api = run_->updaterApi();
    const fs::path roaming = api.services().roamingAppDataFolder();
    const fs::path userFolder = roaming / "Brumewell";
    const bool haveUserFolder = roaming.is_absolute();
    if (haveUserFolder) {
        // The error code overloads report a failure without throwing. The code is not examined, so
        // a folder that could not be created still goes on to be probed as a candidate.
        std::error_code error;
        // All missing levels: a fresh Linux account may not have ~/.local/share yet.
        if (!fs::is_directory(userFolder, error))
            fs::create_directories(userFolder, error);
    } else {
        LOG_ERROR << "no per-user folder: the application data folder is not an absolute path: \""
                  << roaming.string() << '"';
    }

    const fs::path executableFolder = api.services().executablePath().parent_path();
    TaskSequence sequence;
    sequence.append(api.factory.makeCheckWorkingFolderTask(kPortableKey, 1, executableFolder,
                                                           app::getLibFolder(executableFolder)));
    if (haveUserFolder) {
        sequence.append(api.factory.makeCheckWorkingFolderTask(kUserInstallKey, 0, userFolder,
                                                               app::getLibFolder(userFolder)));
    }
    // Appended last because it chooses among the records that the probes before it store. Without
    // a per-user folder the sequence is just the portable probe and this step.
    sequence.append(std::make_shared<SetSelectWorkingFolderStateTask>(run_));
    api.pool.post(sequence.first());
    return true;
}

bool SetSelectWorkingFolderStateTask::execute() {
    UpdaterApi& api = run_->updaterApi();
    std::string key;
    // The fallback key is used even when the per-user candidate was left out, so
    // SelectWorkingFolderTask checks the path behind the key before anything is installed there.
    if (!api.updateState.findBestFolder(key))
        key = kUserInstallKey;
    api.pool.post(std::make_shared<SelectWorkingFolderTask>(run_, key));
    return true;
}

bool SelectWorkingFolderTask::execute() {
    UpdaterApi& api = run_->updaterApi();
    api.updateState.selectFolder(key_);
    if (!api.updateState.getSelectedPath().is_absolute()) {
        // Any relative path would be taken from the current folder, wherever that is.
        api.errorState.setError(kNoInstallFolderError);
        return false;
    }
    return run_->installFolderSelected();
}

bool LoadInstalledLogLibraryTask::execute() {
    app::LOGAPILoader& log = app::getLogApi();
    if (log.isLoaded())
        return true;
    // Only a library the list names, so its content was checked against the list: a file
    // that just lies in the folder is no part of the release.
    UpdaterApi& api = run_->updaterApi();
    // The folder the check looked at, not whatever its name leads to now.
    const fs::path folder = api.heldInstallFolder();
    const std::string fileName = platform::libraryFileName("logging");
    const std::string inLib = installNameKey("lib/" + fileName);
    const std::string beside = installNameKey(fileName);
    for (const FileEntry& entry : api.updateState.getUpdateList()->files) {
        const std::string key = installNameKey(entry.filename);
        if (entry.mayBeModified || entry.shouldBeRemoved || (key != inLib && key != beside))
            continue;
        fs::path file;
        if (resolveInstallPath(folder, entry.filename, file) && log.loadFromInstallation(file))
            LOG_INFO << "logging library loaded from the installation: \"" << file << '"';
        break;
    }
    return true;
}

bool AddShortCutTask::execute() {
    UpdaterApi& api = run_->updaterApi();
    if (api.updateState.getSelectedFolder() == fs::path(kPortableKey))
        return true;
    const fs::path target = app::getUpdaterExecutablePath(api.updateState.getSelectedPath());
    api.services().addShortcut(target);
    return true;
}

bool ExitTask::execute() {
    if (startPlayer_ != 1) {
        // Ends at once, as asked, but without running static destructors while the render
        // and pool threads still run (they would unload the logging library under them).
        // Lines no logging library took are written out first.
        app::getLogApi().writePending();
        std::fflush(nullptr);
        std::_Exit(0);
    }
    UpdaterApi& api = run_->updaterApi();
    platform::LaunchRequest request;
    request.path = app::getPlayerExecutablePath(api.updateState.getSelectedPath());
    request.useRawArguments = true;
    request.rawArguments = run_->commandLine() + kForcePlayerFlag;
    const platform::StartResult started = api.services().startProcess(request, false);
    if (!started.started) {
        // The user started the updater to play: a player that does not start is a failure
        // to show, not a quiet exit.
        api.errorState.setError(playerStartError(started.error));
        return false;
    }
    run_->playerStarted();
    return true;
}

std::string playerStartError(std::uint32_t error) {
    switch (platform::classifyStartError(error)) {
        case platform::StartFailure::kMissing:
            return kPlayerMissingError;
        case platform::StartFailure::kNotExecutable:
            return kPlayerNotExecutableError;
        case platform::StartFailure::kOther:
            break;
    }
    // Codes without a text of their own keep their number: 5, if classified as kOther, gives
    // "Failed to start the game (error 5)".
    return std::string(kPlayerStartError) + " (error " + std::to_string(error) + ")";
}

}  // namespace updater::tasks
