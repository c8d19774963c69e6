// config.ini is whatever lies beside the executable: only a regular file of at most 64 KiB
// is read, and nothing else may block the start or fill the memory.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include "app/app_config.h"
#include "tests/support/log_capture.h"
#include "tests/support/temp_folder.h"

namespace {

namespace fs = std::filesystem;

constexpr const char* kSetting = "[Debug]\nDisableUpdation=1\n";

void write(const fs::path& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

// The setting, padded with comment lines to exactly `size` bytes.
std::string paddedSetting(std::size_t size) {
    std::string text = kSetting;
    text += ';';
    text.resize(size - 1, 'x');
    return text + '\n';
}

TEST(ConfigFileKinds, OnlyASmallRegularFileIsRead) {
    const struct {
        const char* name;
        std::function<void(const fs::path& config, const fs::path& folder)> make;
        bool read;  // DisableUpdation=1 was taken from it
    } cases[] = {
        {"regular file", [](const fs::path& config, const fs::path&) { write(config, kSetting); },
         true},
        {"exactly 64 KiB",
         [](const fs::path& config, const fs::path&) {
             write(config, paddedSetting(app::AppConfig::kMaxConfigBytes));
         },
         true},
        {"link to a regular file",
         [](const fs::path& config, const fs::path& folder) {
             write(folder / "real.ini", kSetting);
             fs::create_symlink(folder / "real.ini", config);
         },
         true},
        {"64 KiB and one byte",
         [](const fs::path& config, const fs::path&) {
             write(config, paddedSetting(app::AppConfig::kMaxConfigBytes + 1));
         },
         false},
        {"200 MB",
         [](const fs::path& config, const fs::path&) {
             write(config, kSetting);
             fs::resize_file(config, 200u << 20);  // sparse: no disk, but the size is real
         },
         false},
        {"link to /dev/zero",
         [](const fs::path& config, const fs::path&) { fs::create_symlink("/dev/zero", config); },
         false},
        {"FIFO without a writer",
         [](const fs::path& config, const fs::path&) {
             ASSERT_EQ(::mkfifo(config.c_str(), 0600), 0);
         },
         false},
        {"folder",
         [](const fs::path& config, const fs::path&) {
             fs::create_directories(config);
             write(config / "inside", kSetting);
         },
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        testing_support::TempFolder folder;
        const fs::path config = folder.path() / "config.ini";
        c.make(config, folder.path());
        testing_support::clearCapturedLog();
        app::AppConfig store;
        EXPECT_TRUE(store.setPathAndLoad(config));
        EXPECT_EQ(store.getBool("Debug.DisableUpdation", "0"), c.read);
        // What is not read is said in the log, with the reason.
        EXPECT_EQ(testing_support::logContains("config file ignored"), !c.read);
    }
}

}  // namespace
