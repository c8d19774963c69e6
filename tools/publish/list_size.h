#pragma once
// The largest file list worth publishing: the one the updater still reads.

#include <cstddef>

#include "tools/publish/failure.h"

namespace publish {

// False, with both sizes in failure (ExitCode::BadRelease), when a list of bytes is larger
// than the updater keeps of an answer: such a list would go live and never be read.
bool listFitsUpdater(std::size_t bytes, Failure& failure);

}  // namespace publish
