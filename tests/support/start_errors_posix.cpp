/*
 * Pairs errno values with the failure kind expected for each; EACCES and ENOEXEC both count as not
 * executable.
 */
#include <cerrno>

#include "tests/support/start_errors.h"

namespace testing_support {

std::vector<StartErrorSample> startErrorSamples() {
    using platform::StartFailure;
    return {{ENOENT, StartFailure::kMissing},
            {EACCES, StartFailure::kNotExecutable},
            {ENOEXEC, StartFailure::kNotExecutable},
            {ENOMEM, StartFailure::kOther}};
}

}  // namespace testing_support
