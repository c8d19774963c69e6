// config.ini as the updater loads and reads it. No exception escapes.

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

#include "app/app_config.h"

namespace fs = std::filesystem;

namespace {

// The file the input is written to, removed at the normal exit.
struct ConfigFile {
    ConfigFile() {
        // The process id in the name keeps fuzzers running side by side from overwriting each
        // other's input.
        folder = fs::temp_directory_path() / ("brumewell-fuzz-config-" + std::to_string(getpid()));
        fs::create_directories(folder);
        path = folder / "config.ini";
    }
    ~ConfigFile() {
        std::error_code ignored;
        // Uses the overload with an error code, since an exception leaving a destructor would end
        // the process.
        fs::remove_all(folder, ignored);
    }
    // A copy would remove the same folder a second time, or while the other object still uses it.
    ConfigFile(const ConfigFile&) = delete;
    ConfigFile& operator=(const ConfigFile&) = delete;

    fs::path folder;
    fs::path path;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static ConfigFile file;
    {
        // Truncation drops the tail of a longer earlier input, and the enclosing block closes the
        // stream so the load sees all the bytes.
        std::ofstream out(file.path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    app::AppConfig config;
    config.setPathAndLoad(file.path);
    config.getBool("Debug.DisableUpdation", "0");
    config.getString("Debug.DisableUpdation", "");
    bool value = false;
    // Feeds the raw bytes straight to the number parser, which input that is not valid INI would
    // otherwise rarely reach.
    app::parseConfigBool(std::string(reinterpret_cast<const char*>(data), size), value);
    return 0;
}
