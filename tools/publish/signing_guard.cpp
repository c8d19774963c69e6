/*
 * Refuses to go on when neither a signing key nor the unsigned option is given and a signature
 * file is found for the live list; either option settles the question before the disk is looked
 * at.
 */
#include "tools/publish/signing_guard.h"

#include <system_error>

#include "tools/publish/published_tree.h"

namespace publish {

bool keepsSigning(const std::filesystem::path& live, const std::string& branch,
                  const PublishOptions& options, Failure& failure) {
    if (!options.signingKey.empty() || options.unsignedLists)
        return true;
    std::error_code code;
    if (!std::filesystem::exists(signaturePath(live), code))
        return true;
    return failure.set(ExitCode::BadRelease,
                       "the live list of branch " + branch +
                           " is signed: give --signing-key, or --unsigned to write an unsigned "
                           "list that every updater built with keys refuses");
}

}  // namespace publish
