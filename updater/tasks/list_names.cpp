/*
 * Checks the file list's names against one another and against the updater's own, refusing the
 * list at the first clash. acceptListNames() gathers the names and runs three tests in turn;
 * caseCollision() compares folded spellings, not only of whole names but of every folder leading
 * to them.
 */
#include "updater/tasks/list_names.h"

#include <map>
#include <string>
#include <vector>

#include "app/log.h"
#include "platform/file_names.h"
#include "updater/tasks/install_path.h"

namespace updater::tasks {
namespace {

// The name with every letter in lower case, code point by code point.
std::u32string foldedCase(const std::string& name) {
    std::u32string folded;
    for (std::size_t i = 0; i < name.size();) {
        const auto lead = static_cast<unsigned char>(name[i]);
        // The lead byte gives the UTF-8 length, and the shifted mask keeps its payload bits: for
        // C3 89 the mask is 1F, so 3 shifted left by 6, plus 9, gives C9.
        const std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
        char32_t point = length == 1 ? lead : lead & (0x7F >> length);
        for (std::size_t k = 1; k < length && i + k < name.size(); ++k)
            point = (point << 6) | (static_cast<unsigned char>(name[i + k]) & 0x3F);
        i += length;
        folded += platform::lowerCaseLetter(point);
    }
    return folded;
}

}  // namespace

std::string caseCollision(const std::vector<std::string>& names) {
    std::map<std::u32string, std::string> seen;  // folded spelling -> first spelling
    for (const std::string& name : names) {
        // Data/a and data/b clash at their folders. The npos round takes the whole name and must
        // break, since npos + 1 wraps to 0.
        for (std::size_t end = name.find('/');; end = name.find('/', end + 1)) {
            const std::string prefix = name.substr(0, end);
            const auto [found, added] = seen.emplace(foldedCase(prefix), prefix);
            // A folder shared in the same spelling is no clash, so exact duplicates are left to
            // findDuplicateName().
            if (!added && found->second != prefix)
                return found->second + " and " + prefix;
            if (end == std::string::npos)
                break;
        }
    }
    return {};
}

bool acceptListNames(const UpdateList& list) {
    std::vector<std::string> names;
    names.reserve(list.files.size());
    for (const FileEntry& entry : list.files)
        names.push_back(entry.filename);
    if (std::string duplicate; findDuplicateName(names, duplicate)) {
        LOG_ERROR << "the file list names a file twice: " << duplicate;
        return false;
    }
    if (const std::string pair = caseCollision(names); !pair.empty()) {
        LOG_ERROR << "the file list names one file in two spellings of case: " << pair;
        return false;
    }
    if (std::string reserved; findReservedName(names, reserved)) {
        LOG_ERROR << "the file list names a file of the updater's own: " << reserved;
        return false;
    }
    return true;
}

}  // namespace updater::tasks
