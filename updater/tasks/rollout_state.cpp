#include "updater/tasks/rollout_state.h"

#include <charconv>
#include <map>
#include <random>
#include <sstream>

#include "app/log.h"
#include "platform/small_file.h"
#include "updater/tasks/state_file.h"

namespace updater::tasks {
namespace {

namespace fs = std::filesystem;

// Room for many branches; a larger file is not one the updater wrote.
constexpr std::size_t kMaxStateBytes = 64 * 1024;

struct RolloutFile {
    std::optional<std::uint32_t> draw;
    std::map<std::string, std::string> taken;  // branch -> release id
};

bool isWord(const std::string& text) {
    return !text.empty() && text.find_first_of(" \r\n") == std::string::npos;
}

// The file's content; false when it is there but is not what this file writes.
bool readRolloutFile(const fs::path& folder, RolloutFile& file) {
    std::string text;
    const platform::SmallFileResult result =
        platform::readSmallFile(folder / kRolloutStateFileName, kMaxStateBytes, text);
    if (result == platform::SmallFileResult::kMissing)
        return true;
    if (result != platform::SmallFileResult::kRead)
        return false;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("draw ", 0) == 0) {
            std::uint32_t draw = 0;
            const char* from = line.data() + 5;
            const char* to = line.data() + line.size();
            const auto [at, error] = std::from_chars(from, to, draw);
            if (from == to || error != std::errc() || at != to || draw >= kRolloutDraws)
                return false;
            file.draw = draw;
        } else if (line.rfind("took ", 0) == 0) {
            const std::size_t space = line.find(' ', 5);
            if (space == std::string::npos || space == 5 || space + 1 == line.size())
                return false;
            file.taken[line.substr(space + 1)] = line.substr(5, space - 5);
        } else {
            return false;
        }
    }
    return text.empty() || text.back() == '\n';
}

bool writeRolloutFile(const fs::path& folder, const RolloutFile& file) {
    std::ostringstream text;
    if (file.draw)
        text << "draw " << *file.draw << '\n';
    for (const auto& [branch, release] : file.taken)
        text << "took " << release << ' ' << branch << '\n';
    return writeStateFile(folder / kRolloutStateFileName, text.str());
}

}  // namespace

bool isInsideRollout(std::uint32_t draw, unsigned percent) {
    return std::uint64_t{draw} * 100 < std::uint64_t{percent} * kRolloutDraws;
}

std::optional<std::uint32_t> installationDraw(const fs::path& folder) {
    RolloutFile file;
    const bool readable = readRolloutFile(folder, file);
    if (readable && file.draw)
        return file.draw;
    if (!readable)
        file = {};  // rewritten whole: a damaged file draws again
    std::random_device source;
    file.draw = static_cast<std::uint32_t>(
        std::uniform_int_distribution<std::uint32_t>(0, kRolloutDraws - 1)(source));
    if (!writeRolloutFile(folder, file)) {
        LOG_WARNING << "cannot keep the installation's rollout draw; it joins no rollout";
        return std::nullopt;
    }
    return file.draw;
}

std::optional<std::string> takenRolloutRelease(const fs::path& folder, const std::string& branch) {
    RolloutFile file;
    if (!readRolloutFile(folder, file))
        return std::nullopt;
    const auto found = file.taken.find(branch);
    if (found == file.taken.end())
        return std::nullopt;
    return found->second;
}

bool recordTakenRollout(const fs::path& folder, const std::string& branch,
                        const std::optional<std::string>& releaseId) {
    if (branch.empty() || branch.find_first_of("\r\n") != std::string::npos ||
        (releaseId && !isWord(*releaseId))) {
        LOG_ERROR << "the record of the rollout taken cannot name this branch or release";
        return false;
    }
    RolloutFile file;
    if (!readRolloutFile(folder, file))
        file = {};
    if (releaseId ? file.taken[branch] == *releaseId : file.taken.count(branch) == 0)
        return true;  // nothing to change
    if (releaseId)
        file.taken[branch] = *releaseId;
    else
        file.taken.erase(branch);
    if (!writeRolloutFile(folder, file)) {
        LOG_ERROR << "cannot write the record of the rollout taken";
        return false;
    }
    return true;
}

}  // namespace updater::tasks
