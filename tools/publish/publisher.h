#pragma once
// Publishes a release folder as one branch of a static update tree (layout in
// published_tree.h).

#include <ostream>
#include <string>

#include "tools/publish/publish_options.h"

namespace publish {

// Writes the branch's files, its file list, the server list and nginx.conf. Progress goes to
// out. False with a message in error when nothing could be published; a tree that was
// already there keeps its other branches.
bool publishRelease(const PublishOptions& options, std::ostream& out, std::string& error);

}  // namespace publish
