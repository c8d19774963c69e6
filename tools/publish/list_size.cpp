#include "tools/publish/list_size.h"

#include <string>

#include "net/answer_limits.h"

namespace publish {

bool listFitsUpdater(std::size_t bytes, Failure& failure) {
    if (bytes <= net::kMaxAnswerBytes)
        return true;
    return failure.set(ExitCode::BadRelease,
                       "the file list is " + std::to_string(bytes) + " bytes, more than the " +
                           std::to_string(net::kMaxAnswerBytes) +
                           " bytes the updater reads; publish the release in fewer files");
}

}  // namespace publish
