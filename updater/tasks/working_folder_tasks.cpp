#include "updater/tasks/working_folder_tasks.h"

#include <fstream>
#include <system_error>

#include "platform/file_names.h"
#include "updater/tasks/install_path.h"

namespace updater::tasks {
namespace fs = std::filesystem;
namespace {

constexpr int kProbeAttempts = 3;
constexpr const char* kProbeText = "Hello from Tobrin!";

}  // namespace

void probeFolder(const fs::path& folder, bool& writable, bool& readable) {
    writable = false;
    readable = false;
    std::error_code error;
    if (!fs::is_directory(folder, error))
        return;
    // A name of our own, created only when nothing has it yet: the folder may be the
    // user's (a downloads folder), and none of the user's files is ever replaced or removed.
    fs::path testFile;
    for (int attempt = 0; attempt < kProbeAttempts && !writable; ++attempt) {
        testFile = folder / makeFolderProbeName();
        writable = platform::writeNewFile(testFile, kProbeText);
    }
    for (fs::recursive_directory_iterator entry(folder, error), end; !error && entry != end;
         entry.increment(error)) {
        std::error_code statusError;
        // Only regular files are opened: opening a FIFO (or some devices) waits forever, and
        // the folder may be any folder of the user's.
        if (!entry->is_regular_file(statusError))
            continue;
        std::ifstream file(entry->path(), std::ios::binary | std::ios::ate);
        if (!file.is_open())
            break;
        if (file.tellg() > 0) {
            file.seekg(0);
            char byte = 0;
            file.read(&byte, 1);
            readable = !file.fail();
            break;
        }
    }
    if (writable)
        fs::remove(testFile, error);
}

bool CheckWorkingFolderTask::execute() {
    WorkingFolder record;
    record.path = folder_;
    record.priority = priority_;
    std::error_code error;
    record.hasLib = fs::is_directory(libFolder_, error);
    probeFolder(folder_, record.writable, record.readable);
    api->updateState.setWorkingFolder(key_, record);
    return true;
}

}  // namespace updater::tasks
