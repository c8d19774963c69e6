// The installation-path rules applied to listed names: one name per line. Every accepted name
// resolves inside the installation folder, whose test layout holds a subfolder, a link to a
// folder outside, a link to a file outside and a link back up.

#include "updater/tasks/install_path.h"

#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <vector>

#include "tests/fuzz/fuzz_check.h"

namespace fs = std::filesystem;

namespace {

// The layout, made once per process and removed at its normal exit.
class Layout {
public:
    Layout() {
        root_ = fs::temp_directory_path() / ("brumewell-fuzz-install-" + std::to_string(getpid()));
        fs::remove_all(root_);
        folder = root_ / "install";
        fs::create_directories(folder / "sub" / "deeper");
        fs::create_directories(root_ / "outside");
        std::ofstream(root_ / "outside" / "target.txt") << "x";
        std::ofstream(folder / "file.txt") << "x";
        fs::create_directory_symlink(root_ / "outside", folder / "outlink");
        fs::create_symlink(root_ / "outside" / "target.txt", folder / "filelink");
        fs::create_directory_symlink("..", folder / "sub" / "uplink");
        folder = fs::canonical(folder);
    }
    ~Layout() {
        std::error_code ignored;
        fs::remove_all(root_, ignored);
    }
    Layout(const Layout&) = delete;
    Layout& operator=(const Layout&) = delete;

    fs::path folder;

private:
    fs::path root_;
};

bool inside(const fs::path& folder, const fs::path& path) {
    const fs::path relative = path.lexically_relative(folder);
    return !relative.empty() && *relative.begin() != ".." && relative != ".";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static Layout layout;
    // Listed names never hold a NUL: the list's reader ends a text at one.
    std::vector<std::string> names(1);
    for (std::size_t i = 0; i < size && names.size() <= 16; ++i) {
        const char c = static_cast<char>(data[i]);
        if (c == '\n' || c == '\0') {
            names.emplace_back();
        } else {
            names.back() += c;
        }
    }

    for (const std::string& name : names) {
        fs::path path;
        if (!updater::tasks::resolveInstallPath(layout.folder, name, path))
            continue;
        FUZZ_CHECK(!updater::tasks::installNameKey(name).empty());
        FUZZ_CHECK(inside(layout.folder, path.lexically_normal()));
        // On disk too: the folders on the way are not links out of the installation (the last
        // element may be a link to a file, which is replaced and never written through).
        std::error_code error;
        const fs::path parent = fs::weakly_canonical(path.lexically_normal().parent_path(), error);
        if (error == std::errc::filename_too_long)
            continue;  // no such entry can be on disk; the lexical check above holds
        FUZZ_CHECK(!error);
        FUZZ_CHECK(parent == layout.folder || inside(layout.folder, parent));
    }

    std::string duplicate;
    const bool found = updater::tasks::findDuplicateName(names, duplicate);
    std::vector<std::string> keys;
    for (const std::string& name : names)
        if (std::string key = updater::tasks::installNameKey(name); !key.empty())
            keys.push_back(key);
    std::sort(keys.begin(), keys.end());
    FUZZ_CHECK(found == (std::adjacent_find(keys.begin(), keys.end()) != keys.end()));
    if (found)
        FUZZ_CHECK(std::find(names.begin(), names.end(), duplicate) != names.end());
    return 0;
}
