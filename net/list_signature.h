#pragma once
// Checking the detached signature of a file list: Ed25519 over the exact bytes of the list
// as the server sent it (after any content encoding is undone). No state; any thread; logs
// nothing (the caller says why it refuses).

#include <cstddef>
#include <string>
#include <vector>

namespace net {

// An Ed25519 signature is 64 raw bytes; the signature file holds exactly that.
inline constexpr std::size_t kListSignatureBytes = 64;

enum class ListSignature {
    kValid,      // one of the keys verifies it
    kMalformed,  // not kListSignatureBytes long
    kNoKey,      // no key verifies it (another key, changed bytes, or no usable key at all)
};

// publicKeyPems: PEM texts of Ed25519 public keys; a text that is not one is skipped.
ListSignature checkListSignature(const std::string& list, const std::string& signature,
                                 const std::vector<std::string>& publicKeyPems);

// A document signed by several keys carries their signatures one after the other, at most
// this many.
inline constexpr std::size_t kMaxSignatures = 16;

// How many distinct keys of publicKeyPems each verify one of the kListSignatureBytes-long
// signatures concatenated in signatures over text; none when signatures is not such a
// concatenation of at most kMaxSignatures. A key named twice counts once.
std::size_t countSigningKeys(const std::string& text, const std::string& signatures,
                             const std::vector<std::string>& publicKeyPems);

// Whether pem is an Ed25519 public key in PEM form.
bool isEd25519PublicKey(const std::string& pem);

}  // namespace net
