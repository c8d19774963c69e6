// promote: the live release of one branch (QA's) becomes another's (the release branch's),
// from the tree alone: its content is stored already, its list is written anew for the
// branch it now belongs to, with that branch's binding and next version.

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "tools/publish/keys_document.h"
#include "tools/publish/list_signing.h"
#include "tools/publish/list_versions.h"
#include "tools/publish/published_tree.h"
#include "tools/publish/publisher.h"
#include "tools/publish/release_history.h"
#include "tools/publish/signing_guard.h"
#include "tools/publish/tree_access.h"

namespace publish {

namespace fs = std::filesystem;

// Puts the file entries of the source's live list into a new list for the target branch, which
// options hold in releaseId, where the parser stores promote's --to. The refusals come before the
// first list is written. In a dry run the list is still built and signed, so the same refusals and
// warnings show up.
bool promoteBranch(const PublishOptions& options, std::ostream& out, std::ostream* warnings,
                   Failure& failure) {
    SigningKey key;
    if (!options.signingKey.empty() && !key.load(options.signingKey, failure))
        return false;
    fs::path tree;
    // Stays in scope until return, so the version chosen below and the lists written with it
    // belong to one locked run.
    TreeLock lock;
    if (!openAndLockTree(options.out, options.dryRun, options.noWait, tree, lock, failure))
        return false;
    std::error_code code;
    const std::string& from = options.from;
    const std::string& to = options.releaseId;
    const fs::path source = manifestPath(tree, from, options.product);
    if (!fs::exists(source, code))
        return failure.set(ExitCode::BadRelease,
                           "branch " + from + " is not published in " + tree.string());
    std::vector<ManifestEntry> entries;
    ListEnvelope was;
    if (!readList(source, entries, was, failure))
        return false;
    if (was.rollout)
        return failure.set(ExitCode::BadRelease,
                           "branch " + from + " is rolling out release " + was.rollout->releaseId +
                               ": which of its two releases to promote is not clear; finish or "
                               "roll back the rollout first");
    // The target's list and its history name take over this id, so a list without a valid one
    // cannot be promoted.
    if (!isValidReleaseId(was.releaseId))
        return failure.set(ExitCode::BadRelease,
                           "the live list of branch " + from + " has no release id");
    // From here on live and to are the target's: the signing rule is applied to the branch being
    // replaced, not to the source.
    const fs::path live = manifestPath(tree, to, options.product);
    if (!keepsSigning(live, to, options, failure))
        return false;
    // Looks for the plain copy by its MD5 name and tests only that the file is there, not its
    // bytes. Entries that order a removal have no content to find.
    for (const ManifestEntry& entry : entries) {
        if (!entry.shouldBeRemoved && !fs::is_regular_file(tree / storedFileName(entry.md5), code))
            return failure.set(ExitCode::BadRelease, "release " + was.releaseId +
                                                         " names content that is not stored (" +
                                                         entry.filename + ")");
    }
    // The release id is the source's, but the version is the target's next one, as each branch
    // counts its own.
    ListEnvelope envelope;
    if (!nextListEnvelope(tree, to, was.releaseId, envelope, failure, options.product))
        return false;
    // This text is used only without a key; with one, signList fills list and signature as a pair,
    // and they must be written together.
    std::string list = manifestJson(entries, envelope), signature;
    std::vector<std::string> warned;
    if (key.loaded()) {
        if (!signList(key, entries, envelope, options.expiresInSeconds, list, signature, failure))
            return false;
        // A warning does not stop the promotion. It goes to the stream, if there is one, and into
        // the JSON summary, and is moved away only after printing.
        if (std::string warning = listKeyWarning(tree, key); !warning.empty()) {
            if (warnings)
                *warnings << "brumewell-publish: " << warning << "\n";
            warned.push_back(std::move(warning));
        }
    }
    if (!options.dryRun) {
        const fs::path history = historyFolder(tree, to, options.product);
        const fs::path historyList = history / nextHistoryName(readHistory(history), was.releaseId);
        // The order matters: each signature before the list it covers, and the history copy before
        // the live list, which comes last so that the rest is in place once it names the release.
        std::vector<TreeWrite> writes;
        if (key.loaded())
            writes.push_back({signature, signaturePath(historyList)});
        writes.push_back({list, historyList});
        if (key.loaded())
            writes.push_back({signature, signaturePath(live)});
        writes.push_back({list, live});
        if (!writeInOrder(tree, writes, failure))
            return false;
        // A signature left from the list before cannot match the new unsigned text, so it is
        // removed once the new list is written.
        if (!key.loaded() && !removeTreeFile(signaturePath(live), failure))
            return false;
    }
    // Reached after a successful write or in a dry run; in the latter, version is the number the
    // list would get.
    if (options.json) {
        rapidjson::StringBuffer buffer;
        rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
        writer.StartObject();
        writer.Key("command");
        writer.String("promote");
        writer.Key("dry_run");
        writer.Bool(options.dryRun);
        writer.Key("from");
        writer.String(from.c_str());
        writer.Key("to");
        writer.String(to.c_str());
        writer.Key("release_id");
        writer.String(was.releaseId.c_str());
        writer.Key("version");
        writer.Uint64(envelope.version);
        writer.Key("signed");
        writer.Bool(key.loaded());
        writer.Key("warnings");
        writer.StartArray();
        for (const std::string& warning : warned)
            writer.String(warning.c_str());
        writer.EndArray();
        writer.EndObject();
        out << buffer.GetString() << "\n";
    } else {
        out << (options.dryRun ? "would promote" : "promoted") << " release " << was.releaseId
            << " of branch " << from << " to branch " << to << " as list version "
            << envelope.version << (key.loaded() ? ", signed" : ", unsigned") << "\n";
    }
    return true;
}

}  // namespace publish
