/*
 * Checks raw Ed25519 signatures over a text against public keys given as PEM, using OpenSSL. Both
 * checkers parse a key through readEd25519Key and test it through verifies; checkListSignature
 * stops at the first key that fits, while countSigningKeys goes through the whole list and counts
 * distinct keys. The OpenSSL objects sit in unique_ptrs, so each return path frees them.
 */
#include "net/list_signature.h"

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>

#include <memory>
#include <set>

namespace net {
namespace {

struct KeyFree {
    void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct BioFree {
    void operator()(BIO* bio) const { BIO_free(bio); }
};
struct ContextFree {
    void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
};
using Key = std::unique_ptr<EVP_PKEY, KeyFree>;

// The key of pem when it is an Ed25519 public key; null otherwise.
Key readEd25519Key(const std::string& pem) {
    // The BIO reads pem's own memory without copying it, so pem has to outlive it, as it does
    // here.
    const std::unique_ptr<BIO, BioFree> bio(
        BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())));
    if (!bio)
        return nullptr;
    Key key(PEM_read_bio_PUBKEY(bio.get(), nullptr, nullptr, nullptr));
    // PEM_read_bio_PUBKEY accepts other key types too: an RSA key parses and is turned away here.
    if (!key || EVP_PKEY_id(key.get()) != EVP_PKEY_ED25519)
        return nullptr;
    return key;
}

// EVP_DigestVerify answers 1 only for a good signature; 0 and negative results both count as no.
bool verifies(EVP_PKEY* key, const std::string& list, const std::string& signature) {
    const std::unique_ptr<EVP_MD_CTX, ContextFree> context(EVP_MD_CTX_new());
    // Ed25519 signs the message itself: no digest is named.
    return context && EVP_DigestVerifyInit(context.get(), nullptr, nullptr, nullptr, key) == 1 &&
           EVP_DigestVerify(context.get(), reinterpret_cast<const unsigned char*>(signature.data()),
                            signature.size(), reinterpret_cast<const unsigned char*>(list.data()),
                            list.size()) == 1;
}

}  // namespace

bool isEd25519PublicKey(const std::string& pem) {
    return readEd25519Key(pem) != nullptr;
}

ListSignature checkListSignature(const std::string& list, const std::string& signature,
                                 const std::vector<std::string>& publicKeyPems) {
    if (signature.size() != kListSignatureBytes)
        return ListSignature::kMalformed;
    for (const std::string& pem : publicKeyPems) {
        if (const Key key = readEd25519Key(pem); key && verifies(key.get(), list, signature))
            return ListSignature::kValid;
    }
    return ListSignature::kNoKey;
}

std::size_t countSigningKeys(const std::string& text, const std::string& signatures,
                             const std::vector<std::string>& publicKeyPems) {
    // The empty case needs its own test, since 0 % 64 is 0. 128 bytes pass as two signatures; 130
    // bytes, or 1088 bytes (17 signatures), give 0.
    if (signatures.empty() || signatures.size() % kListSignatureBytes != 0 ||
        signatures.size() / kListSignatureBytes > kMaxSignatures)
        return 0;
    // By the key's raw bytes, so one key named twice (in two spellings of PEM) is one signer.
    std::set<std::string> counted;
    for (const std::string& pem : publicKeyPems) {
        const Key key = readEd25519Key(pem);
        unsigned char raw[32];
        std::size_t rawSize = sizeof raw;
        if (!key || EVP_PKEY_get_raw_public_key(key.get(), raw, &rawSize) != 1)
            continue;
        const std::string id(reinterpret_cast<const char*>(raw), rawSize);
        if (counted.count(id))
            continue;
        // A key is tried at each position until one fits, so the signatures need not follow the
        // order of the keys.
        for (std::size_t at = 0; at < signatures.size(); at += kListSignatureBytes) {
            if (verifies(key.get(), text, signatures.substr(at, kListSignatureBytes))) {
                counted.insert(id);
                break;
            }
        }
    }
    return counted.size();
}

}  // namespace net
