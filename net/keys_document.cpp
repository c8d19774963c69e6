/*
 * Turns bytes into a KeysDocument, refusing at the first rule that fails and putting the reason in
 * why. Size is checked before parsing, then type, version and expiry, roots, and the list keys
 * last. It verifies no signature, and compares neither the expiry with the clock nor the version
 * with an earlier one.
 */
#include "net/keys_document.h"

#include <rapidjson/document.h>

#include "net/list_signature.h"

namespace net {
namespace {

constexpr const char* kType = "brumewell-keys";

// A document naming more keys than this is not one a publisher wrote.
constexpr rapidjson::SizeType kMaxKeys = 64;

// Appends as it goes, so a bad key late in the array leaves the earlier ones in keys; the caller
// passes vectors it drops on failure.
bool readKeys(const rapidjson::Value& object, const char* name, std::vector<std::string>& keys) {
    const auto found = object.FindMember(name);
    if (found == object.MemberEnd() || !found->value.IsArray() || found->value.Empty() ||
        found->value.Size() > kMaxKeys)
        return false;
    for (const rapidjson::Value& key : found->value.GetArray()) {
        if (!key.IsString())
            return false;
        std::string pem(key.GetString(), key.GetStringLength());
        if (!isEd25519PublicKey(pem))
            return false;
        keys.push_back(std::move(pem));
    }
    return true;
}

bool readNumber(const rapidjson::Value& object, const char* name, std::uint64_t& value) {
    const auto found = object.FindMember(name);
    // IsUint64 refuses negative numbers, fractions and quoted numbers: 5 passes, -1 and "5" do
    // not.
    if (found == object.MemberEnd() || !found->value.IsUint64())
        return false;
    value = found->value.GetUint64();
    return true;
}

}  // namespace

bool readKeysDocument(const std::string& bytes, KeysDocument& document, std::string& why) {
    if (bytes.size() > kMaxKeysDocumentBytes) {
        why = "it is larger than " + std::to_string(kMaxKeysDocumentBytes) + " bytes";
        return false;
    }
    rapidjson::Document json;
    json.Parse(bytes.data(), bytes.size());
    if (json.HasParseError() || !json.IsObject()) {
        why = "it is not a JSON object";
        return false;
    }
    const auto type = json.FindMember("type");
    if (type == json.MemberEnd() || !type->value.IsString() ||
        std::string(type->value.GetString(), type->value.GetStringLength()) != kType) {
        why = std::string("its type is not ") + kType;
        return false;
    }
    // Filled aside and moved out at the end, so a refusal leaves document as it was.
    KeysDocument read;
    if (!readNumber(json, "version", read.version) || read.version == 0 ||
        !readNumber(json, "expires", read.expires)) {
        why = "its version or expiry is not a whole number";
        return false;
    }
    const auto roots = json.FindMember("roots");
    std::uint64_t threshold = 0;
    // The tests run left to right, so the keys are in place when the threshold is held against
    // their number: with 3 root keys, 1 to 3 pass, 0 and 4 fail.
    if (roots == json.MemberEnd() || !roots->value.IsObject() ||
        !readKeys(roots->value, "keys", read.rootKeys) ||
        !readNumber(roots->value, "threshold", threshold) || threshold == 0 ||
        threshold > read.rootKeys.size()) {
        why = "its roots are not Ed25519 keys with a threshold they can meet";
        return false;
    }
    // The cast loses nothing: kMaxKeys bounds the threshold to 64 by now.
    read.rootThreshold = static_cast<unsigned>(threshold);
    if (!readKeys(json, "list_keys", read.listKeys)) {
        why = "its list keys are not Ed25519 keys";
        return false;
    }
    document = std::move(read);
    return true;
}

}  // namespace net
