/*
 * Computes SHA-256 through an OpenSSL context that finish reads out and at once prepares for new
 * input. finishHex builds on finish, so either call ends the current digest, and a second call
 * would give the digest of nothing. The text check is separate and uses no context.
 */
#include "net/sha256.h"

#include <openssl/evp.h>

#include <cstdio>

namespace net {

struct Sha256::Context {
    struct Free {
        void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
    };
    std::unique_ptr<EVP_MD_CTX, Free> evp{EVP_MD_CTX_new()};
};

Sha256::Sha256() : context_(std::make_unique<Context>()) {
    EVP_DigestInit_ex(context_->evp.get(), EVP_sha256(), nullptr);
}

// The header only declares Context, so the destructor must stand where that type is complete.
Sha256::~Sha256() = default;

void Sha256::update(const void* data, std::size_t size) {
    if (size > 0)
        EVP_DigestUpdate(context_->evp.get(), data, size);
}

std::array<unsigned char, 32> Sha256::finish() {
    std::array<unsigned char, 32> digest{};
    unsigned int length = 0;
    EVP_DigestFinal_ex(context_->evp.get(), digest.data(), &length);
    EVP_DigestInit_ex(context_->evp.get(), EVP_sha256(), nullptr);
    return digest;
}

std::string Sha256::finishHex() {
    const std::array<unsigned char, 32> digest = finish();
    std::string hex;
    hex.reserve(digest.size() * 2);
    char pair[3];
    for (std::size_t i = 0; i < digest.size(); ++i) {
        // The padding keeps leading zeros, so 32 bytes always give 64 digits: byte 10 becomes
        // "0a".
        std::snprintf(pair, sizeof pair, "%02x", digest[i]);
        hex += pair;
    }
    return hex;
}

std::string sha256Hex(std::string_view bytes) {
    Sha256 sha256;
    sha256.update(bytes.data(), bytes.size());
    return sha256.finishHex();
}

// Checks the form only; a caller comparing with finishHex must lower the case itself.
bool isSha256Text(std::string_view text) {
    if (text.size() != 64)
        return false;
    for (const char c : text) {
        const bool hex = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
        if (!hex)
            return false;
    }
    return true;
}

}  // namespace net
