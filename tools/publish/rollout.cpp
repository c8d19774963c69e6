/*
 * Builds the pair of signed lists that express a rollout, and reads the candidate back.
 * rolloutWrites has to sign the candidate first, because the live list carries the SHA-256 of its
 * finished text; it only queues writes, which the caller carries out in order.
 * readRolloutCandidate follows the same link the other way, from the live list's digest to the
 * file.
 */
#include "tools/publish/rollout.h"

#include "net/sha256.h"
#include "tools/publish/published_tree.h"

namespace publish {

namespace fs = std::filesystem;

fs::path rolloutFolder(const fs::path& tree) {
    return tree / "updater" / "rollout";
}

std::string rolloutListName(const std::string& sha256) {
    return "updater/rollout/" + sha256 + ".json";
}

bool rolloutWrites(const SigningKey& key, std::optional<std::int64_t> expiresInSeconds,
                   const ListEnvelope& envelope, const RolloutState& state, const fs::path& tree,
                   const fs::path& live, std::vector<TreeWrite>& writes, Failure& failure) {
    // The copy gives both lists the same product, branch and version.
    ListEnvelope candidateEnvelope = envelope;
    candidateEnvelope.releaseId = state.candidate.releaseId;
    candidateEnvelope.rolloutCandidate = true;
    // A candidate never points to a further rollout.
    candidateEnvelope.rollout.reset();
    std::string candidate, candidateSignature;
    if (!signList(key, state.candidate.entries, candidateEnvelope, expiresInSeconds, candidate,
                  candidateSignature, failure))
        return false;
    RolloutRef ref;
    ref.releaseId = state.candidate.releaseId;
    // Taken over the exact text that is written, so any change to the envelope or entries also
    // changes the file's name.
    ref.sha256 = net::sha256Hex(candidate);
    ref.list = rolloutListName(ref.sha256);
    ref.percent = state.percent;
    ref.halted = state.halted;
    ListEnvelope liveEnvelope = envelope;
    liveEnvelope.releaseId = state.base.releaseId;
    liveEnvelope.rolloutCandidate = false;
    liveEnvelope.rollout = ref;
    std::string list, signature;
    if (!signList(key, state.base.entries, liveEnvelope, expiresInSeconds, list, signature,
                  failure))
        return false;
    const fs::path candidatePath = tree / ref.list;
    // Each signature precedes its list, so no list appears before its signature.
    writes.push_back({candidateSignature, signaturePath(candidatePath)});
    writes.push_back({candidate, candidatePath});
    writes.push_back({signature, signaturePath(live)});
    writes.push_back({list, live});
    return true;
}

bool readRolloutCandidate(const fs::path& tree, const RolloutRef& rollout,
                          ReleaseEntries& candidate, Failure& failure) {
    // The name must follow from the digest, which keeps a list's own text from steering the path
    // read below.
    if (!net::isSha256Text(rollout.sha256) || rollout.list != rolloutListName(rollout.sha256))
        return failure.set(ExitCode::BadRelease,
                           "the live list's rollout names no candidate list of this tree");
    const fs::path path = tree / rollout.list;
    std::string text;
    if (!readTextFile(path, text, failure))
        return false;
    ListEnvelope envelope;
    // The digest is compared first; text that does not match is never parsed.
    if (net::sha256Hex(text) != rollout.sha256 ||
        !readManifestJson(text, candidate.entries, envelope))
        return failure.set(ExitCode::BadRelease,
                           path.string() + " is not the candidate list the rollout names");
    candidate.releaseId = envelope.releaseId;
    return true;
}

}  // namespace publish
