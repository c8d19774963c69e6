// rollout: a branch's staged rollout widened, narrowed, halted or finished.

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <string>
#include <system_error>
#include <vector>

#include "tools/publish/keys_document.h"
#include "tools/publish/list_signing.h"
#include "tools/publish/list_versions.h"
#include "tools/publish/published_tree.h"
#include "tools/publish/publisher.h"
#include "tools/publish/release_history.h"
#include "tools/publish/rollout.h"
#include "tools/publish/tree_access.h"

namespace publish {

namespace fs = std::filesystem;

// Moves a rollout that the live list already carries to its next state. The live list and its
// candidate are read back, the new state is signed in memory as a list of writes, and writeInOrder
// then puts them in the tree before anything is reported as done.
bool rolloutBranch(const PublishOptions& options, std::ostream& out, std::ostream* warnings,
                   Failure& failure) {
    // Loaded before the tree is opened, so an unusable key fails early.
    SigningKey key;
    if (!key.load(options.signingKey, failure))
        return false;
    fs::path tree;
    // Declared at function scope, so it lasts from before the live list is read until after the
    // writes.
    TreeLock lock;
    if (!openAndLockTree(options.out, options.dryRun, options.noWait, tree, lock, failure))
        return false;
    std::error_code code;
    const fs::path live = manifestPath(tree, options.branch, options.product);
    if (!fs::exists(live, code))
        return failure.set(ExitCode::BadRelease,
                           "branch " + options.branch + " is not published in " + tree.string());
    RolloutState state;
    ListEnvelope was;
    if (!readList(live, state.base.entries, was, failure))
        return false;
    // Everything below dereferences was.rollout, so a branch without one has to stop here.
    if (!was.rollout)
        return failure.set(
            ExitCode::BadRelease,
            "branch " + options.branch + " has no rollout (publish --rollout PERCENT starts one)");
    // The live list is still the previous release's, so its id is the base and not the release
    // being rolled out.
    state.base.releaseId = was.releaseId;
    if (!readRolloutCandidate(tree, *was.rollout, state.candidate, failure))
        return false;
    unsigned percent = was.rollout->percent;
    // Without a halt, releaseId holds the percentage as text. A halt keeps the share already set:
    // halting at 25 writes 25 with halted true, and a later 50 writes 50 with halted false, which
    // resumes the rollout.
    if (!options.halt)
        percent = static_cast<unsigned>(std::stoul(options.releaseId));  // checked when parsed
    state.percent = percent;
    state.halted = options.halt;
    ListEnvelope envelope;
    // Both lists of the new state are signed from this one envelope, so they share its version.
    if (!nextListEnvelope(tree, options.branch, state.base.releaseId, envelope, failure,
                          options.product))
        return false;
    std::vector<TreeWrite> writes;
    // A halt never finishes a rollout, whatever its share.
    const bool finished = !options.halt && percent >= 100;
    if (finished) {
        // Everyone takes the release now: it is simply the branch's live list, and its history
        // gets this copy, as a resign's.
        envelope.releaseId = state.candidate.releaseId;
        std::string list, signature;
        // The candidate's file cannot be reused as the live list, because its envelope marks it as
        // a candidate; the same entries are signed again without that mark.
        if (!signList(key, state.candidate.entries, envelope, options.expiresInSeconds, list,
                      signature, failure))
            return false;
        const fs::path history = historyFolder(tree, options.branch, options.product);
        // Numbered after the highest existing entry: if that is 7, this copy becomes
        // "000008.<id>.json".
        const fs::path historyList =
            history / nextHistoryName(readHistory(history), state.candidate.releaseId);
        // The same text goes to both places, so one signature serves both. The history copy is
        // written first, so the release is on record before it goes live, and each signature goes
        // ahead of its list.
        writes = {{signature, signaturePath(historyList)},
                  {list, historyList},
                  {signature, signaturePath(live)},
                  {list, live}};
    } else if (!rolloutWrites(key, options.expiresInSeconds, envelope, state, tree, live, writes,
                              failure)) {
        return false;
    }
    std::vector<std::string> warned;
    // A warning does not stop the command. It is printed when there is a stream for it and also
    // kept for the JSON report.
    if (std::string warning = listKeyWarning(tree, key); !warning.empty()) {
        if (warnings)
            *warnings << "brumewell-publish: " << warning << "\n";
        warned.push_back(std::move(warning));
    }
    // A dry run gets this far too, so it still reports a bad key, a missing candidate or a signing
    // failure.
    if (!options.dryRun && !writeInOrder(tree, writes, failure))
        return false;
    const std::string stateText = finished ? "finished" : options.halt ? "halted" : "rolling out";
    if (options.json) {
        rapidjson::StringBuffer buffer;
        rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
        writer.StartObject();
        writer.Key("command");
        writer.String("rollout");
        writer.Key("dry_run");
        writer.Bool(options.dryRun);
        writer.Key("branch");
        writer.String(options.branch.c_str());
        writer.Key("release_id");
        writer.String(state.candidate.releaseId.c_str());
        writer.Key("previous_release_id");
        writer.String(state.base.releaseId.c_str());
        writer.Key("percent");
        // A finished rollout reports 100 even if a larger number was given.
        writer.Uint(finished ? 100 : percent);
        writer.Key("previous_percent");
        // Comes from the list as it was read, so it is the share before this command.
        writer.Uint(was.rollout->percent);
        writer.Key("state");
        writer.String(stateText.c_str());
        writer.Key("version");
        // In a dry run, the version the list would have had.
        writer.Uint64(envelope.version);
        writer.Key("warnings");
        writer.StartArray();
        for (const std::string& warning : warned)
            writer.String(warning.c_str());
        writer.EndArray();
        writer.EndObject();
        out << buffer.GetString() << "\n";
    } else if (finished) {
        out << (options.dryRun ? "would make" : "made") << " release " << state.candidate.releaseId
            << " live for every installation of branch " << options.branch << " as list version "
            << envelope.version << "\n";
    } else {
        // For a halt the percentage shown is the share that was kept.
        out << (options.dryRun ? "would set" : "set") << " the rollout of release "
            << state.candidate.releaseId << " on branch " << options.branch << " to " << percent
            << " %" << (options.halt ? ", halted (no installation joins it any more)" : "")
            << ", list version " << envelope.version << "\n";
    }
    return true;
}

}  // namespace publish
