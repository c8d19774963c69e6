/*
 * Stores a map of names and times as text, one name and its seconds to a line, replaced whole
 * through a temporary file. An empty map is stored as no file, and a missing file reads as an
 * empty map. Writing a map with entries needs the tree's temporary folder, which lockTree creates.
 */
#include "tools/publish/unnamed_content.h"

#include <fstream>
#include <sstream>

#include "tools/publish/published_tree.h"
#include "tools/publish/tree_access.h"

namespace publish {

namespace {

std::filesystem::path recordPath(const std::filesystem::path& tree) {
    return workFolder(tree) / "unnamed";
}

}  // namespace

UnnamedSince readUnnamedSince(const std::filesystem::path& tree) {
    UnnamedSince since;
    std::ifstream in(recordPath(tree));
    std::string name;
    std::int64_t time = 0;
    for (std::string line; std::getline(in, line);) {
        std::istringstream fields(line);
        // A name is one path part, so one with a slash is dropped. Of two lines with the same name
        // the later wins.
        if (fields >> name >> time && name.find('/') == std::string::npos)
            since[name] = time;
    }
    return since;
}

bool writeUnnamedSince(const std::filesystem::path& tree, const UnnamedSince& since,
                       Failure& failure) {
    if (since.empty())
        return removeTreeFile(recordPath(tree), failure);
    std::string text;
    for (const auto& [name, time] : since)
        text += name + " " + std::to_string(time) + "\n";
    return replaceTreeFile(tree, recordPath(tree), text, failure);
}

}  // namespace publish
