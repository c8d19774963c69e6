// sign-keys, rotate-root and show-keys: the commands over a tree's keys documents.

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <algorithm>
#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "tools/publish/keys_document.h"
#include "tools/publish/list_signing.h"
#include "tools/publish/published_tree.h"
#include "tools/publish/publisher.h"
#include "tools/publish/tree_access.h"

namespace publish {
namespace {

namespace fs = std::filesystem;

using JsonWriter = rapidjson::Writer<rapidjson::StringBuffer>;

constexpr std::int64_t kDefaultKeysLifetime = 365 * 24 * 60 * 60;

bool contains(const std::vector<PublicKey>& keys, const PublicKey& key) {
    return std::any_of(keys.begin(), keys.end(),
                       [&](const PublicKey& listed) { return listed.der == key.der; });
}

// Adds key to keys unless it is there already.
void addOnce(std::vector<PublicKey>& keys, PublicKey key) {
    if (!contains(keys, key))
        keys.push_back(std::move(key));
}

struct RootSigner {
    SigningKey key;
    PublicKey publicHalf;
};

// The --root-key files, each once (the same key given twice signs once).
bool loadRootKeys(const std::vector<fs::path>& paths, std::vector<RootSigner>& signers,
                  Failure& failure) {
    for (const fs::path& path : paths) {
        RootSigner signer;
        if (!signer.key.load(path, failure)) {
            // A public key or anything else where a root's private key belongs: refused.
            if (failure.code == ExitCode::Usage)
                failure.set(ExitCode::BadRelease, path.string() +
                                                      " is not an Ed25519 private key in PEM form "
                                                      "(--root-key takes the root-key.pem of "
                                                      "--make-root-key)");
            return false;
        }
        if (!signer.key.publicHalf(signer.publicHalf))
            return failure.set(ExitCode::Io,
                               "OpenSSL could not read the public half of " + path.string());
        const bool again = std::any_of(
            signers.begin(), signers.end(),
            [&](const RootSigner& other) { return other.publicHalf.der == signer.publicHalf.der; });
        if (!again)
            signers.push_back(std::move(signer));
    }
    if (signers.size() > kMaxKeysSignatures)
        return failure.set(ExitCode::BadRelease, "at most " + std::to_string(kMaxKeysSignatures) +
                                                     " root keys sign a keys document");
    return true;
}

bool loadPublicKeys(const std::vector<fs::path>& paths, std::vector<PublicKey>& keys,
                    Failure& failure) {
    for (const fs::path& path : paths) {
        PublicKey key;
        if (!readPublicKeyFile(path, key, failure))
            return false;
        addOnce(keys, std::move(key));
    }
    return true;
}

// Every signer must be one of roots, and at least threshold of them must sign.
bool checkSigners(const std::vector<RootSigner>& signers, const std::vector<PublicKey>& roots,
                  unsigned threshold, const std::string& whose, Failure& failure) {
    for (const RootSigner& signer : signers) {
        if (!contains(roots, signer.publicHalf))
            return failure.set(
                ExitCode::BadRelease,
                "root key " + keyFingerprint(signer.publicHalf) + " is not a root of " + whose);
    }
    if (signers.size() < threshold)
        return failure.set(ExitCode::BadRelease,
                           "the threshold of " + whose + " is " + std::to_string(threshold) +
                               " distinct root keys; " + std::to_string(signers.size()) + " given");
    return true;
}

std::string utcText(std::uint64_t seconds) {
    const auto time = static_cast<std::time_t>(seconds);
    std::tm utc{};
    gmtime_r(&time, &utc);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
    return text;
}

void fingerprints(JsonWriter& writer, const char* name, const std::vector<PublicKey>& keys) {
    writer.Key(name);
    writer.StartArray();
    for (const PublicKey& key : keys)
        writer.String(keyFingerprint(key).c_str());
    writer.EndArray();
}

void writeDocumentJson(JsonWriter& writer, const KeysDocument& document) {
    writer.Key("version");
    writer.Uint64(document.version);
    writer.Key("expires");
    writer.Uint64(document.expires);
    writer.Key("roots");
    writer.StartObject();
    writer.Key("threshold");
    writer.Uint(document.threshold);
    fingerprints(writer, "keys", document.roots);
    writer.EndObject();
    fingerprints(writer, "list_keys", document.listKeys);
}

void writeDocumentText(std::ostream& out, const KeysDocument& document) {
    out << "keys document " << document.version << ", expires " << utcText(document.expires)
        << (document.expires <= static_cast<std::uint64_t>(std::time(nullptr)) ? " (expired)" : "")
        << "\n  roots (" << document.threshold << " of " << document.roots.size()
        << " sign the next document):";
    for (const PublicKey& key : document.roots)
        out << " " << keyFingerprint(key);
    out << "\n  list keys:";
    for (const PublicKey& key : document.listKeys)
        out << " " << keyFingerprint(key);
    out << "\n";
}

}  // namespace

bool signKeysDocument(const PublishOptions& options, std::ostream& out, Failure& failure) {
    const bool rotate = options.command == Command::RotateRoot;
    std::vector<RootSigner> signers;
    std::vector<PublicKey> listKeys, newRoots;
    if (!loadRootKeys(options.rootKeys, signers, failure) ||
        !loadPublicKeys(options.listKeys, listKeys, failure) ||
        !loadPublicKeys(options.newRoots, newRoots, failure))
        return false;
    fs::path tree;
    TreeLock lock;
    if (!openAndLockTree(options.out, options.dryRun, options.noWait, tree, lock, failure))
        return false;
    std::optional<KeysDocument> current;
    if (!readCurrentKeysDocument(tree, current, failure))
        return false;

    KeysDocument next;
    if (current) {
        const std::string whose = "keys document " + std::to_string(current->version);
        if (!checkSigners(signers, current->roots, current->threshold, whose, failure))
            return false;
        next.version = current->version + 1;
        if (rotate) {
            next.roots = newRoots;
            next.threshold = options.threshold.value_or(current->threshold);
            next.listKeys = current->listKeys;
        } else {
            if (options.threshold && *options.threshold != current->threshold)
                return failure.set(ExitCode::Usage,
                                   "sign-keys keeps the roots and their threshold of " + whose +
                                       "; rotate-root changes them");
            next.roots = current->roots;
            next.threshold = current->threshold;
            next.listKeys = listKeys;
        }
    } else {
        if (rotate)
            return failure.set(
                ExitCode::BadRelease,
                tree.string() + " has no keys document yet; sign-keys writes the first");
        for (const RootSigner& signer : signers)
            next.roots.push_back(signer.publicHalf);
        next.threshold = options.threshold.value_or(1);
        next.listKeys = listKeys;
        next.version = 1;
    }
    if (next.threshold > next.roots.size())
        return failure.set(ExitCode::BadRelease, "a threshold of " +
                                                     std::to_string(next.threshold) + " needs " +
                                                     "as many roots; the document names " +
                                                     std::to_string(next.roots.size()));
    if (!current &&
        !checkSigners(signers, next.roots, next.threshold, "the first keys document", failure))
        return false;
    const auto now = static_cast<std::uint64_t>(std::time(nullptr));
    next.expires =
        now + static_cast<std::uint64_t>(options.expiresInSeconds.value_or(kDefaultKeysLifetime));

    const std::string text = keysDocumentJson(next);
    std::string signatures;
    for (const RootSigner& signer : signers) {
        std::string signature;
        if (!signer.key.sign(text, signature, failure))
            return false;
        signatures += signature;
    }
    // The numbered copy first: an updater that finds keys.json of version n can always walk
    // to it through keys/<n>.json. Each signature goes in place before its document.
    const fs::path numbered = keysDocumentPath(tree, next.version);
    if (!options.dryRun && !writeInOrder(tree,
                                         {{signatures, signaturePath(numbered)},
                                          {text, numbered},
                                          {signatures, signaturePath(keysDocumentPath(tree))},
                                          {text, keysDocumentPath(tree)}},
                                         failure))
        return false;

    std::vector<std::string> warnings;
    Failure unread;
    if (std::string config; fs::exists(nginxConfigPath(tree)) &&
                            readTextFile(nginxConfigPath(tree), config, unread) &&
                            config.find("location = /updater/keys.json") == std::string::npos)
        warnings.push_back(
            "warning: " + nginxConfigPath(tree).string() +
            " does not serve the keys documents (an older version wrote it, or it was edited): "
            "publish once with an --nginx-* option to write it anew");
    for (const PublicKey& key : next.listKeys) {
        if (contains(next.roots, key))
            warnings.push_back("warning: list key " + keyFingerprint(key) +
                               " is also a root: keep root keys offline and apart");
    }
    if (options.json) {
        rapidjson::StringBuffer buffer;
        JsonWriter writer(buffer);
        writer.StartObject();
        writer.Key("command");
        writer.String(rotate ? "rotate-root" : "sign-keys");
        writer.Key("dry_run");
        writer.Bool(options.dryRun);
        writeDocumentJson(writer, next);
        std::vector<PublicKey> signedBy;
        for (const RootSigner& signer : signers)
            signedBy.push_back(signer.publicHalf);
        fingerprints(writer, "signed_by", signedBy);
        writer.Key("warnings");
        writer.StartArray();
        for (const std::string& warning : warnings)
            writer.String(warning.c_str());
        writer.EndArray();
        writer.EndObject();
        out << buffer.GetString() << "\n";
    } else {
        out << (options.dryRun ? "would sign " : "signed ");
        writeDocumentText(out, next);
        out << "  signed by " << signers.size() << " root key" << (signers.size() == 1 ? "" : "s")
            << "\n";
        for (const std::string& warning : warnings)
            out << warning << "\n";
    }
    return true;
}

bool showKeys(const PublishOptions& options, std::ostream& out, Failure& failure) {
    fs::path tree;
    std::optional<KeysDocument> current;
    if (!openPublishedTree(options.out, tree, failure) ||
        !readCurrentKeysDocument(tree, current, failure))
        return false;
    if (options.json) {
        rapidjson::StringBuffer buffer;
        JsonWriter writer(buffer);
        writer.StartObject();
        writer.Key("command");
        writer.String("show-keys");
        writer.Key("present");
        writer.Bool(current.has_value());
        if (current)
            writeDocumentJson(writer, *current);
        writer.EndObject();
        out << buffer.GetString() << "\n";
    } else if (current) {
        writeDocumentText(out, *current);
    } else {
        out << "no keys document in " << tree.string()
            << ": updaters check lists against the keys built into them\n";
    }
    return true;
}

}  // namespace publish
