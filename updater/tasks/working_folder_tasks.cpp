#include "updater/tasks/working_folder_tasks.h"

#include <fstream>
#include <system_error>

namespace updater::tasks {
namespace fs = std::filesystem;

void probeFolder(const fs::path& folder, bool& writable, bool& readable) {
    writable = false;
    readable = false;
    const fs::path testFile = folder / "test_file.txt";
    std::error_code error;
    fs::remove(testFile, error);
    if (!fs::is_directory(folder, error))
        return;
    {
        std::ofstream file(testFile, std::ios::binary | std::ios::trunc);
        file << "Hello from Tobrin!";
        file.close();
        writable = !file.fail();
    }
    for (fs::recursive_directory_iterator entry(folder, error), end; !error && entry != end;
         entry.increment(error)) {
        std::error_code statusError;
        if (entry->is_directory(statusError))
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
