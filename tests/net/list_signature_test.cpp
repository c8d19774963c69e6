// The check of a file list's detached Ed25519 signature.

#include "net/list_signature.h"

#include <gtest/gtest.h>
#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>

#include <memory>
#include <string>
#include <vector>

#include "net/manifest_keys.h"

namespace {

using net::ListSignature;

// Lets unique_ptr free the key through OpenSSL, so a test that stops early at a failed assertion
// leaks none.
struct KeyFree {
    void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
using Key = std::unique_ptr<EVP_PKEY, KeyFree>;

// Returns a fresh key pair of the given type, or null when a step fails; the caller must check
// before using it.
Key makeKey(int type) {
    const std::unique_ptr<EVP_PKEY_CTX, void (*)(EVP_PKEY_CTX*)> context(
        EVP_PKEY_CTX_new_id(type, nullptr), EVP_PKEY_CTX_free);
    EVP_PKEY* key = nullptr;
    // The order matters: the context must be set up for key generation before it takes a size or
    // makes a key. Only RSA is given a bit size. OpenSSL may report failure as zero or a negative
    // number, hence the comparison with 1.
    if (!context || EVP_PKEY_keygen_init(context.get()) != 1 ||
        (type == EVP_PKEY_RSA && EVP_PKEY_CTX_set_rsa_keygen_bits(context.get(), 1024) != 1) ||
        EVP_PKEY_keygen(context.get(), &key) != 1)
        return nullptr;
    return Key(key);
}

// The key as PEM: its public half, or the private one.
std::string pem(EVP_PKEY* key, bool privateHalf = false) {
    const std::unique_ptr<BIO, int (*)(BIO*)> bio(BIO_new(BIO_s_mem()), BIO_free);
    if (privateHalf)
        PEM_write_bio_PrivateKey(bio.get(), key, nullptr, nullptr, 0, nullptr, nullptr);
    else
        PEM_write_bio_PUBKEY(bio.get(), key);
    char* data = nullptr;
    // data points into the BIO's own memory, so the text is copied out before the BIO is freed on
    // return.
    const long size = BIO_get_mem_data(bio.get(), &data);
    return std::string(data, static_cast<std::size_t>(size));
}

// Returns the raw signature bytes, not hex or base64. The key must hold its private half.
std::string sign(EVP_PKEY* key, const std::string& text) {
    const std::unique_ptr<EVP_MD_CTX, void (*)(EVP_MD_CTX*)> context(EVP_MD_CTX_new(),
                                                                     EVP_MD_CTX_free);
    unsigned char bytes[64];
    // Goes in as the room in the buffer and comes back as the length written, 64 for Ed25519.
    std::size_t size = sizeof bytes;
    // The digest stays null because Ed25519 does its own hashing; it also signs only in one call,
    // with no separate update steps.
    EVP_DigestSignInit(context.get(), nullptr, nullptr, nullptr, key);
    EVP_DigestSign(context.get(), bytes, &size, reinterpret_cast<const unsigned char*>(text.data()),
                   text.size());
    return std::string(reinterpret_cast<const char*>(bytes), size);
}

TEST(ListSignature, OnlyAWholeSignatureByAGivenKeyOverTheExactBytesIsValid) {
    const Key first = makeKey(EVP_PKEY_ED25519), second = makeKey(EVP_PKEY_ED25519),
              stranger = makeKey(EVP_PKEY_ED25519), rsa = makeKey(EVP_PKEY_RSA);
    ASSERT_TRUE(first && second && stranger && rsa);
    const std::string list = "{\"status\": 1, \"response\": {\"files\": []}}\n";
    // Signed with the second key, so the first case passes only if the check goes on after the
    // first key fails.
    const std::string signature = sign(second.get(), list);
    std::string changed = list;
    // The last byte is the newline, so this turns the final closing brace into a blank and keeps
    // the length.
    changed[changed.size() - 2] = ' ';
    std::string flipped = signature;
    // Still 64 bytes long, so the result is kNoKey; the 63 and 65 byte cases give kMalformed.
    flipped[10] = static_cast<char>(flipped[10] ^ 1);
    const std::vector<std::string> both = {pem(first.get()), pem(second.get())};

    struct Case {
        const char* name;
        std::string list;
        std::string signature;
        std::vector<std::string> keys;
        ListSignature expected;
    } cases[] = {
        {"by the second of two keys", list, signature, both, ListSignature::kValid},
        {"by a key not given", list, sign(stranger.get(), list), both, ListSignature::kNoKey},
        {"over other bytes", changed, signature, both, ListSignature::kNoKey},
        {"one bit of it flipped", list, flipped, both, ListSignature::kNoKey},
        {"one byte short", list, signature.substr(1), both, ListSignature::kMalformed},
        {"one byte long", list, signature + "x", both, ListSignature::kMalformed},
        {"empty", list, "", both, ListSignature::kMalformed},
        {"no keys", list, signature, {}, ListSignature::kNoKey},
        // Keys that are no Ed25519 public key are passed over, never a crash or a pass.
        {"garbage and an RSA key before the right one",
         list,
         signature,
         {"-----BEGIN PUBLIC KEY-----\nnot base64\n-----END PUBLIC KEY-----\n", pem(rsa.get()),
          pem(second.get())},
         ListSignature::kValid},
        {"only the signer's private key in PEM",
         list,
         signature,
         {pem(second.get(), true)},
         ListSignature::kNoKey},
    };
    for (const Case& c : cases)
        EXPECT_EQ(net::checkListSignature(c.list, c.signature, c.keys), c.expected) << c.name;
}

// checkListSignature passes over an unusable key without a word, so a bad built-in key is caught
// here by itself.
TEST(ListSignature, TheBuildsKeysAreEd25519PublicKeys) {
    for (const std::string& key : net::builtinManifestKeys())
        EXPECT_TRUE(net::isEd25519PublicKey(key)) << key;
}

}  // namespace
