/*
 * Decides which keys may sign the file list by checking the server's current keys document against
 * trusted roots. The roots come from the kept document if it can be read, else from the build.
 * findListKeys() takes the current document directly when it equals the kept one or carries enough
 * trusted signatures; otherwise traceChain() walks the numbered documents, letting each signed one
 * name the roots for the next. An accepted document must still be unexpired before it is kept and
 * its list keys are handed out.
 */
#include "updater/tasks/list_keys.h"

#include <optional>
#include <utility>

#include "app/log.h"
#include "net/keys_document.h"
#include "net/list_signature.h"
#include "platform/small_file.h"
#include "updater/tasks/published_state.h"
#include "updater/tasks/state_file.h"

namespace updater::tasks {
namespace {

namespace fs = std::filesystem;

// A chain longer than this since the kept document is not followed: an installation that old
// is refused rather than kept fetching.
constexpr std::uint64_t kMaxChainSteps = 256;

constexpr std::size_t kMaxSignaturesBytes = net::kMaxSignatures * net::kListSignatureBytes;

struct Document {
    std::string bytes;
    net::KeysDocument keys;
};

struct Signed {
    std::string bytes;
    std::string signatures;
};

std::string documentUrl(const std::string& server, std::optional<std::uint64_t> version) {
    return server + (version ? "/updater/keys/" + std::to_string(*version) + ".json"
                             : std::string("/updater/keys.json"));
}

// Both files must arrive: a document without its .sig counts as not fetched.
bool fetchSigned(const FetchSmallFile& fetch, const std::string& url, Signed& document) {
    return fetch(url, net::kMaxKeysDocumentBytes, document.bytes) &&
           fetch(url + ".sig", kMaxSignaturesBytes, document.signatures);
}

bool isSignedBy(const Signed& document, const RootKeys& roots) {
    return net::countSigningKeys(document.bytes, document.signatures, roots.keys) >=
           roots.threshold;
}

RootKeys rootsOf(const net::KeysDocument& keys) {
    return {keys.rootKeys, keys.rootThreshold};
}

// The document kept in folder; none when there is none or it is not one (logged).
std::optional<Document> readKept(const fs::path& folder) {
    Document kept;
    const platform::SmallFileResult result = platform::readSmallFile(
        folder / kKeysStateFileName, net::kMaxKeysDocumentBytes, kept.bytes);
    if (result == platform::SmallFileResult::kMissing)
        return std::nullopt;
    std::string why;
    if (result != platform::SmallFileResult::kRead ||
        !net::readKeysDocument(kept.bytes, kept.keys, why)) {
        LOG_WARNING << "the kept keys document is unreadable; the build's root keys are used";
        return std::nullopt;
    }
    return kept;
}

void keep(const fs::path& folder, const std::string& bytes) {
    // A failed write only means the next run traces the chain again from the older state.
    if (!writeStateFile(folder / kKeysStateFileName, bytes))
        LOG_WARNING << "cannot keep the verified keys document in the installation";
}

ListKeysResult refuse(const std::string& why) {
    LOG_ERROR << "the keys document cannot be trusted: " << why;
    return ListKeysResult::kRefused;
}

// Follows the documents after the kept one, each signed by the roots of the one before, up to
// the version the server's current document claims. The newest one reached, or none.
ListKeysResult traceChain(const FetchSmallFile& fetch, const std::string& server, RootKeys roots,
                          std::uint64_t from, std::uint64_t to, std::optional<Document>& newest) {
    // The caller has refused a claimed version below the kept one, so this unsigned subtraction
    // cannot wrap. From 10 to 266 is 256 steps and goes on; 267 is refused before any step is
    // fetched.
    if (to - from > kMaxChainSteps)
        return refuse("more than " + std::to_string(kMaxChainSteps) +
                      " documents since the one this installation trusts");
    for (std::uint64_t version = from + 1; version <= to; ++version) {
        Signed step;
        if (!fetchSigned(fetch, documentUrl(server, version), step))
            return ListKeysResult::kUnreachable;
        Document document{step.bytes, {}};
        std::string why;
        if (!net::readKeysDocument(step.bytes, document.keys, why))
            return refuse("document " + std::to_string(version) + ": " + why);
        if (document.keys.version != version)
            return refuse("document " + std::to_string(version) + " says it is version " +
                          std::to_string(document.keys.version));
        // A document the trusted roots did not sign is passed over: an installation built
        // after a rotation trusts the new roots, which signed only the documents after it.
        if (!isSignedBy(step, roots))
            continue;
        // With version 5 kept, document 6 is checked against the roots in 5 and, once it passes,
        // document 7 against those in 6.
        roots = rootsOf(document.keys);
        newest = std::move(document);
    }
    // Found here means only that each step was fetched and readable; newest stays empty if no step
    // was signed by the trusted roots, so the caller must check it.
    return ListKeysResult::kFound;
}

}  // namespace

ListKeysResult findListKeys(const FetchSmallFile& fetch, const std::string& server,
                            const RootKeys& builtin, const fs::path& folder, std::uint64_t now,
                            std::vector<std::string>& listKeys) {
    // listKeys is written only where kFound is returned; on other results it keeps what the caller
    // had.
    const std::optional<Document> kept = readKept(folder);
    const RootKeys roots = kept ? rootsOf(kept->keys) : builtin;
    // Zero when nothing is kept, so a trace then starts at document 1.
    const std::uint64_t keptVersion = kept ? kept->keys.version : 0;

    Signed current;
    if (!fetchSigned(fetch, documentUrl(server, std::nullopt), current)) {
        // The kept document stands in only when the fetch fails; one that was fetched and then
        // refused never falls back to it.
        if (kept && kept->keys.expires > now) {
            LOG_WARNING << "the keys document could not be fetched: the kept version "
                        << keptVersion << " is used";
            listKeys = kept->keys.listKeys;
            return ListKeysResult::kFound;
        }
        LOG_ERROR << "the keys document could not be fetched";
        return ListKeysResult::kUnreachable;
    }
    Document claimed{current.bytes, {}};
    if (std::string why; !net::readKeysDocument(current.bytes, claimed.keys, why))
        return refuse(why);
    if (claimed.keys.version < keptVersion)
        return refuse("version " + std::to_string(claimed.keys.version) +
                      " is older than the verified version " + std::to_string(keptVersion));

    std::optional<Document> accepted;
    // Only accepted documents are written by keep(), so identical bytes need no new signature
    // check. The same version with other bytes has to pass it.
    if (kept && claimed.keys.version == keptVersion && current.bytes == kept->bytes) {
        accepted = kept;
    } else if (isSignedBy(current, roots)) {
        accepted = std::move(claimed);
    } else {
        // The current document, not yet verified, lends only its version number here, as the end
        // of the trace; what is accepted comes from the numbered documents.
        const ListKeysResult traced =
            traceChain(fetch, server, roots, keptVersion, claimed.keys.version, accepted);
        if (traced != ListKeysResult::kFound)
            return traced;
        // If 7 is claimed but the trace could verify only 6, the result is refused rather than
        // settling for 6.
        if (!accepted || accepted->keys.version != claimed.keys.version)
            return refuse("version " + std::to_string(claimed.keys.version) +
                          " is not signed by the trusted root keys");
    }
    if (accepted->keys.expires <= now)
        return refuse("version " + std::to_string(accepted->keys.version) + " expired " +
                      std::to_string(now - accepted->keys.expires) + " seconds ago");
    // The test of kept matters for a first document of version 0, which would not exceed the zero
    // that stands for none.
    if (accepted->keys.version > keptVersion || !kept)
        keep(folder, accepted->bytes);
    listKeys = accepted->keys.listKeys;
    return ListKeysResult::kFound;
}

}  // namespace updater::tasks
