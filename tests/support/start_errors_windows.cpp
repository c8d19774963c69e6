/*
 * Pairs GetLastError() codes with the failure kind expected for each; a denied access and a bad
 * executable format both count as not executable.
 */
#include <windows.h>

#include "tests/support/start_errors.h"

namespace testing_support {

std::vector<StartErrorSample> startErrorSamples() {
    using platform::StartFailure;
    return {{ERROR_FILE_NOT_FOUND, StartFailure::kMissing},
            {ERROR_ACCESS_DENIED, StartFailure::kNotExecutable},
            {ERROR_BAD_EXE_FORMAT, StartFailure::kNotExecutable},
            {ERROR_NOT_ENOUGH_MEMORY, StartFailure::kOther}};
}

}  // namespace testing_support
