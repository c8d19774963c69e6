#include "updater/tasks/published_state.h"

#include <charconv>
#include <fstream>
#include <string>
#include <system_error>

#include "app/log.h"
#include "platform/small_file.h"

namespace updater::tasks {
namespace {

namespace fs = std::filesystem;

// Room for any 64-bit number and a line end.
constexpr std::size_t kMaxStateBytes = 32;

}  // namespace

std::optional<std::uint64_t> readInstalledPublished(const fs::path& folder) {
    std::string text;
    const platform::SmallFileResult result =
        platform::readSmallFile(folder / kPublishedStateFileName, kMaxStateBytes, text);
    if (result == platform::SmallFileResult::kMissing)
        return std::nullopt;
    if (result == platform::SmallFileResult::kRead) {
        if (!text.empty() && text.back() == '\n')
            text.pop_back();
        std::uint64_t value = 0;
        const char* end = text.data() + text.size();
        const auto [at, error] = std::from_chars(text.data(), end, value);
        if (!text.empty() && error == std::errc() && at == end)
            return value;
    }
    LOG_WARNING << "the record of the installed release is unreadable; taken as none";
    return std::nullopt;
}

bool writeInstalledPublished(const fs::path& folder, std::uint64_t published) {
    const fs::path target = folder / kPublishedStateFileName;
    // A leftover of a crash between the write and the rename ends in ".remove", which the
    // next start sweeps away.
    fs::path temporary = target;
    temporary += ".new.remove";
    {
        std::ofstream file(temporary, std::ios::binary | std::ios::trunc);
        file << published << '\n';
        file.close();
        if (!file) {
            std::error_code ignored;
            fs::remove(temporary, ignored);
            LOG_ERROR << "cannot write the record of the installed release";
            return false;
        }
    }
    std::error_code error;
    fs::rename(temporary, target, error);
    if (error) {
        std::error_code ignored;
        fs::remove(temporary, ignored);
        LOG_ERROR << "cannot write the record of the installed release: " << error.message();
        return false;
    }
    return true;
}

}  // namespace updater::tasks
