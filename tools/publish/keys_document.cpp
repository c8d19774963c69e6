#include "tools/publish/keys_document.h"

#include <rapidjson/prettywriter.h>
#include <rapidjson/stringbuffer.h>

#include <algorithm>
#include <system_error>

#include "net/keys_document.h"
#include "tools/publish/list_signing.h"
#include "tools/publish/published_tree.h"
#include "tools/publish/tree_access.h"
#include "tools/publish/tree_lock.h"

namespace publish {
namespace {

namespace fs = std::filesystem;

using Writer = rapidjson::PrettyWriter<rapidjson::StringBuffer>;

// Versions stay below 18 decimal digits, so the next one always has a file name.
constexpr std::uint64_t kMaxKeysVersion = 999999999999999999ull;

void keyArray(Writer& writer, const std::vector<PublicKey>& keys) {
    writer.StartArray();
    for (const PublicKey& key : keys)
        writer.String(key.pem.data(), static_cast<rapidjson::SizeType>(key.pem.size()));
    writer.EndArray();
}

bool toPublicKeys(const std::vector<std::string>& pems, std::vector<PublicKey>& keys) {
    for (const std::string& pem : pems) {
        PublicKey key;
        if (!publicKeyFromPem(pem, key))
            return false;
        keys.push_back(std::move(key));
    }
    return true;
}

// The version of "<digits>.json" under updater/keys/ (as keysDocumentPath() names it: no
// leading zero, at most 18 digits); 0 for any other name.
std::uint64_t versionOfName(const std::string& name) {
    const std::size_t digits = name.size() - std::min<std::size_t>(name.size(), 5);
    if (digits == 0 || digits > 18 || name[0] == '0' ||
        name.compare(digits, std::string::npos, ".json") != 0 ||
        !std::all_of(name.begin(), name.begin() + static_cast<std::ptrdiff_t>(digits),
                     [](char c) { return c >= '0' && c <= '9'; }))
        return 0;
    return std::stoull(name.substr(0, digits));
}

}  // namespace

std::string keysDocumentJson(const KeysDocument& document) {
    rapidjson::StringBuffer buffer;
    Writer writer(buffer);
    writer.SetIndent(' ', 2);
    writer.StartObject();
    writer.Key("type");
    writer.String(kKeysDocumentType);
    writer.Key("version");
    writer.Uint64(document.version);
    writer.Key("expires");
    writer.Uint64(document.expires);
    writer.Key("roots");
    writer.StartObject();
    writer.Key("threshold");
    writer.Uint(document.threshold);
    writer.Key("keys");
    keyArray(writer, document.roots);
    writer.EndObject();
    writer.Key("list_keys");
    keyArray(writer, document.listKeys);
    writer.EndObject();
    return std::string(buffer.GetString(), buffer.GetSize()) + "\n";
}

// The updater's reader decides what a document is, so the publisher never writes one the
// updater refuses; the publisher adds the limits of its own file names and signature files.
bool readKeysDocumentJson(const std::string& text, KeysDocument& document, std::string& error) {
    net::KeysDocument read;
    if (!net::readKeysDocument(text, read, error))
        return false;
    if (read.version >= kMaxKeysVersion) {
        error = "its version is out of range";
        return false;
    }
    if (read.rootThreshold > kMaxKeysSignatures) {
        error = "its root threshold is above " + std::to_string(kMaxKeysSignatures);
        return false;
    }
    KeysDocument result;
    result.version = read.version;
    result.expires = read.expires;
    result.threshold = read.rootThreshold;
    if (!toPublicKeys(read.rootKeys, result.roots) ||
        !toPublicKeys(read.listKeys, result.listKeys)) {
        error = "it holds something that is not an Ed25519 key";
        return false;
    }
    document = std::move(result);
    return true;
}

bool readCurrentKeysDocument(const fs::path& tree, std::optional<KeysDocument>& current,
                             Failure& failure) {
    current.reset();
    std::uint64_t highest = 0;
    std::error_code code;
    for (const fs::directory_entry& entry : fs::directory_iterator(keysFolder(tree), code))
        highest = std::max(highest, versionOfName(entry.path().filename().string()));
    const fs::path path = highest > 0 ? keysDocumentPath(tree, highest) : keysDocumentPath(tree);
    if (highest == 0 && !fs::exists(path, code))
        return true;
    std::string text, error;
    if (!readTextFile(path, text, failure))
        return false;
    KeysDocument document;
    if (!readKeysDocumentJson(text, document, error))
        return failure.set(ExitCode::BadRelease,
                           path.string() + " is not a keys document: " + error);
    if (highest > 0 && document.version != highest)
        return failure.set(ExitCode::BadRelease, path.string() + " holds keys document " +
                                                     std::to_string(document.version));
    current = std::move(document);
    return true;
}

std::string listKeyWarning(const fs::path& tree, const SigningKey& key) {
    std::optional<KeysDocument> current;
    Failure failure;
    if (!readCurrentKeysDocument(tree, current, failure))
        return "warning: " + withTreeNames(failure.message) +
               ": updaters built with root keys will refuse this list";
    PublicKey signing;
    if (!current || !key.publicHalf(signing))
        return {};
    for (const PublicKey& listed : current->listKeys)
        if (listed.der == signing.der)
            return {};
    return "warning: the signing key " + keyFingerprint(signing) + " is not in keys document " +
           std::to_string(current->version) +
           ": updaters built with root keys will refuse this list";
}

}  // namespace publish
