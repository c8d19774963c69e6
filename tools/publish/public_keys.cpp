/*
 * Reads Ed25519 public keys from PEM text or files through OpenSSL and gives them a short name.
 * publicKeyFromPem parses the text and writes the key out again as DER and PEM, so two files that
 * differ only in line breaks yield equal fields. readPublicKeyFile adds the file access and the
 * error message, and keyFingerprint hashes the DER.
 */
#include "tools/publish/public_keys.h"

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include <memory>

#include "net/sha256.h"
#include "tools/publish/tree_access.h"

namespace publish {
namespace {

struct BioFree {
    void operator()(BIO* bio) const { BIO_free(bio); }
};
struct KeyFree {
    void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};

}  // namespace

bool publicKeyFromPem(const std::string& text, PublicKey& key) {
    const std::unique_ptr<BIO, BioFree> in(
        BIO_new_mem_buf(text.data(), static_cast<int>(text.size())));
    if (!in)
        return false;
    const std::unique_ptr<EVP_PKEY, KeyFree> read(
        PEM_read_bio_PUBKEY(in.get(), nullptr, nullptr, nullptr));
    if (!read || EVP_PKEY_id(read.get()) != EVP_PKEY_ED25519)
        return false;
    // Given a null pointer, i2d_PUBKEY allocates the buffer itself, hence the OPENSSL_free below.
    unsigned char* der = nullptr;
    const int derSize = i2d_PUBKEY(read.get(), &der);
    if (derSize <= 0)
        return false;
    key.der.assign(reinterpret_cast<const char*>(der), static_cast<std::size_t>(derSize));
    OPENSSL_free(der);
    const std::unique_ptr<BIO, BioFree> out(BIO_new(BIO_s_mem()));
    if (!out || PEM_write_bio_PUBKEY(out.get(), read.get()) != 1)
        return false;
    // Points into the BIO's own memory, so the text is copied before out is freed.
    char* data = nullptr;
    const long size = BIO_get_mem_data(out.get(), &data);
    key.pem.assign(data, static_cast<std::size_t>(size));
    return true;
}

std::string keyFingerprint(const PublicKey& key) {
    return net::sha256Hex(key.der).substr(0, 16);
}

bool readPublicKeyFile(const std::filesystem::path& path, PublicKey& key, Failure& failure) {
    std::string text;
    if (!readTextFile(path, text, failure))
        return false;
    if (publicKeyFromPem(text, key))
        return true;
    // Matches the end of a PEM private key header, encrypted or not. It only picks the message:
    // the file is refused either way.
    const bool isPrivate = text.find("PRIVATE KEY-----") != std::string::npos;
    return failure.set(ExitCode::BadRelease,
                       path.string() + (isPrivate ? " is a private key; give its public half "
                                                    "(the .pub.pem file)"
                                                  : " is not an Ed25519 public key in PEM form"));
}

}  // namespace publish
