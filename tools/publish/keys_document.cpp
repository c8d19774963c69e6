#include "tools/publish/keys_document.h"

#include <rapidjson/document.h>
#include <rapidjson/prettywriter.h>
#include <rapidjson/stringbuffer.h>

#include <algorithm>
#include <system_error>

#include "tools/publish/list_signing.h"
#include "tools/publish/published_tree.h"
#include "tools/publish/tree_access.h"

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

bool readKeys(const rapidjson::Value& object, const char* name, std::vector<PublicKey>& keys,
              std::string& error) {
    const auto found = object.FindMember(name);
    if (found == object.MemberEnd() || !found->value.IsArray() || found->value.Empty()) {
        error = std::string("\"") + name + "\" is not a list of keys";
        return false;
    }
    for (const rapidjson::Value& text : found->value.GetArray()) {
        PublicKey key;
        if (!text.IsString() ||
            !publicKeyFromPem(std::string(text.GetString(), text.GetStringLength()), key)) {
            error = std::string("\"") + name + "\" holds something that is not an Ed25519 key";
            return false;
        }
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

bool readKeysDocumentJson(const std::string& text, KeysDocument& document, std::string& error) {
    rapidjson::Document json;
    json.Parse(text.data(), text.size());
    if (json.HasParseError() || !json.IsObject()) {
        error = "not JSON";
        return false;
    }
    const auto member = [&](const rapidjson::Value& object, const char* name) {
        const auto found = object.FindMember(name);
        return found == object.MemberEnd() ? nullptr : &found->value;
    };
    const rapidjson::Value* type = member(json, "type");
    const rapidjson::Value* version = member(json, "version");
    const rapidjson::Value* expires = member(json, "expires");
    const rapidjson::Value* roots = member(json, "roots");
    if (!type || !type->IsString() || std::string(type->GetString()) != kKeysDocumentType) {
        error = std::string("its \"type\" is not \"") + kKeysDocumentType + "\"";
        return false;
    }
    if (!version || !version->IsUint64() || version->GetUint64() == 0 ||
        version->GetUint64() >= kMaxKeysVersion || !expires || !expires->IsUint64()) {
        error = "its \"version\" or \"expires\" is missing or out of range";
        return false;
    }
    if (!roots || !roots->IsObject()) {
        error = "it has no \"roots\"";
        return false;
    }
    const rapidjson::Value* threshold = member(*roots, "threshold");
    document = {};
    document.version = version->GetUint64();
    document.expires = expires->GetUint64();
    if (!readKeys(*roots, "keys", document.roots, error) ||
        !readKeys(json, "list_keys", document.listKeys, error))
        return false;
    if (!threshold || !threshold->IsUint() || threshold->GetUint() == 0 ||
        threshold->GetUint() > std::min(document.roots.size(), kMaxKeysSignatures)) {
        error = "its root threshold is not between 1 and the number of roots";
        return false;
    }
    document.threshold = threshold->GetUint();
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
        return "warning: " + failure.message +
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
