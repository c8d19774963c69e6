#pragma once
// The keys document: which list-signing keys are valid now, signed by the root keys. Its
// "roots" say who signs the next document, so the roots can be rotated and a list key revoked
// without a new build. No state; any thread; logs nothing (the caller says why it refuses).

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace net {

// A keys document is a few keys; a larger body is not one.
inline constexpr std::size_t kMaxKeysDocumentBytes = 64 * 1024;

struct KeysDocument {
    std::uint64_t version = 0;  // 1 for a tree's first document, one more for each next one
    std::uint64_t expires = 0;  // seconds since the epoch
    // Who signs the next document: rootThreshold distinct keys of rootKeys.
    std::vector<std::string> rootKeys;  // Ed25519 public keys, PEM
    unsigned rootThreshold = 1;
    std::vector<std::string> listKeys;  // the keys a file list may be signed by, PEM
};

// Reads bytes as a keys document. False with the reason in why when it is not one: another
// type, a missing member, a key that is not an Ed25519 public key, a threshold of 0 or above
// the number of roots, no list key.
bool readKeysDocument(const std::string& bytes, KeysDocument& document, std::string& why);

}  // namespace net
