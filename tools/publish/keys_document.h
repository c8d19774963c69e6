#pragma once
// The keys document: which list-signing keys are valid now, and which root keys sign the
// next document. Served beside the lists (updater/keys.json, every version under
// updater/keys/), with the detached Ed25519 signatures of its roots concatenated in
// <document>.sig. Written once per version, never edited.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "tools/publish/failure.h"
#include "tools/publish/public_keys.h"

namespace publish {

class SigningKey;

inline constexpr const char* kKeysDocumentType = "brumewell-keys";
// A document's .sig holds at most this many signatures, so no threshold can exceed it.
inline constexpr std::size_t kMaxKeysSignatures = 16;

struct KeysDocument {
    std::uint64_t version = 0;  // 1 for a tree's first document, +1 for each next one
    std::uint64_t expires = 0;  // seconds since the epoch
    unsigned threshold = 1;     // how many distinct roots must sign the next document
    std::vector<PublicKey> roots;
    std::vector<PublicKey> listKeys;
};

// Pretty JSON: "type", "version", "expires", "roots" {"threshold", "keys"}, "list_keys".
std::string keysDocumentJson(const KeysDocument& document);

// False with the reason in error when text is not a keys document.
bool readKeysDocumentJson(const std::string& text, KeysDocument& document, std::string& error);

// The tree's current keys document (none when it has none): the highest version under
// updater/keys/, which a run cut off before its keys.json was renamed leaves ahead of it, or
// else keys.json. BadRelease when the document is damaged.
bool readCurrentKeysDocument(const std::filesystem::path& tree,
                             std::optional<KeysDocument>& current, Failure& failure);

// One line for a list about to be signed by key: empty when the tree has no keys document or
// its document lists the key's public half, else why updaters built with root keys will
// refuse the list.
std::string listKeyWarning(const std::filesystem::path& tree, const SigningKey& key);

}  // namespace publish
