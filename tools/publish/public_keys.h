#pragma once
// Ed25519 public keys as the keys document and the updater's build hold them: PEM texts,
// compared and named by their DER form.

#include <filesystem>
#include <string>

#include "tools/publish/failure.h"

namespace publish {

struct PublicKey {
    std::string pem;  // as OpenSSL writes it ("-----BEGIN PUBLIC KEY-----\n...")
    std::string der;  // the SubjectPublicKeyInfo bytes: equal keys have equal DER
};

// False when text is not an Ed25519 public key in PEM form.
bool publicKeyFromPem(const std::string& text, PublicKey& key);

// The first 16 hexadecimal digits of the SHA-256 of the key's DER: how messages and
// show-keys name a key.
std::string keyFingerprint(const PublicKey& key);

// An Ed25519 public key file (--list-key, --new-root): Io when unreadable, BadRelease when it
// holds anything else (a private key is refused: only its public half is published).
bool readPublicKeyFile(const std::filesystem::path& path, PublicKey& key, Failure& failure);

}  // namespace publish
