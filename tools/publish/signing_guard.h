#pragma once
// A signed branch stays signed: once a branch's live list carries a signature, every updater
// built with keys refuses an unsigned list of it, so a command that would write one without
// --signing-key is refused unless --unsigned says that is meant.

#include <filesystem>
#include <string>

#include "tools/publish/failure.h"
#include "tools/publish/publish_options.h"

namespace publish {

// False (BadRelease, naming the branch and what to give) when live, the branch's live list,
// is signed and options give neither --signing-key nor --unsigned.
bool keepsSigning(const std::filesystem::path& live, const std::string& branch,
                  const PublishOptions& options, Failure& failure);

}  // namespace publish
