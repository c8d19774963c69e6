/*
 * Defines the events by which the update and error states tell listeners what changed.
 */
#pragma once

namespace updater::states {

enum UpdateStateEvents {
    UpdateServerSelected = 0,
    UpdateListReceived = 1,
    ProgressChanged = 2,
    FilesNeedUpdate = 3,
    FileUpdated = 4,
    AllFilesUpToDate = 5,
};

enum ErrorStateEvents {
    ErrorOccurred = 0,
};

}  // namespace updater::states
