#pragma once
// The vendor's side of signed file lists: an Ed25519 key pair, and the detached signature
// (64 raw bytes) over the exact bytes of a list, served beside it.

#include <openssl/types.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tools/publish/failure.h"
#include "tools/publish/manifest_json.h"
#include "tools/publish/public_keys.h"

namespace publish {

// Written by makeKeyPair into its folder.
inline constexpr const char* kPrivateKeyFileName = "signing-key.pem";
inline constexpr const char* kPublicKeyFileName = "signing-key.pub.pem";
// A root key pair (--make-root-key): kept offline, it signs keys documents only.
inline constexpr const char* kRootPrivateKeyFileName = "root-key.pem";
inline constexpr const char* kRootPublicKeyFileName = "root-key.pub.pem";

// Makes a new Ed25519 key pair in folder (created when missing): the private key as PKCS#8
// PEM, mode 0600, and the public key as PEM (for the updater's build or a keys document). An
// existing file of either name is never overwritten: the run fails instead.
bool makeKeyPair(const std::filesystem::path& folder, Failure& failure,
                 const char* privateName = kPrivateKeyFileName,
                 const char* publicName = kPublicKeyFileName);

// An Ed25519 private key read from a PEM file.
class SigningKey {
public:
    SigningKey();
    ~SigningKey();
    SigningKey(SigningKey&&) noexcept;
    SigningKey& operator=(SigningKey&&) noexcept;

    // False (Io when unreadable, Usage when it is no Ed25519 private key) with the reason.
    bool load(const std::filesystem::path& pem, Failure& failure);
    bool loaded() const { return key_ != nullptr; }

    // The 64-byte signature of text.
    bool sign(const std::string& text, std::string& signature, Failure& failure) const;

    // The public half; false when none is loaded.
    bool publicHalf(PublicKey& key) const;

private:
    struct Free {
        void operator()(EVP_PKEY* key) const;
    };
    std::unique_ptr<EVP_PKEY, Free> key_;
};

// The list of entries (manifestJson) with envelope's other members, published now and expiring
// expiresInSeconds later when given, and its signature by key. Refused (BadRelease) when a
// release file's entry lacks its size or SHA-256, which updaters with keys require.
bool signList(const SigningKey& key, const std::vector<ManifestEntry>& entries,
              ListEnvelope envelope, std::optional<std::int64_t> expiresInSeconds,
              std::string& list, std::string& signature, Failure& failure);

}  // namespace publish
