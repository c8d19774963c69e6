/*
 * Wraps an OpenSSL digest context that is ready for input from construction on and again after
 * each finishHex; md5Hex runs one such cycle for bytes already in memory.
 */
#include "net/md5.h"

#include <openssl/evp.h>

#include <cstdio>

namespace net {

struct Md5::Context {
    struct Free {
        void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
    };
    std::unique_ptr<EVP_MD_CTX, Free> evp{EVP_MD_CTX_new()};
};

Md5::Md5() : context_(std::make_unique<Context>()) {
    EVP_DigestInit_ex(context_->evp.get(), EVP_md5(), nullptr);
}

// Defined here because destroying context_ needs the complete Context, which the header only
// declares.
Md5::~Md5() = default;

void Md5::update(const void* data, std::size_t size) {
    if (size > 0)
        EVP_DigestUpdate(context_->evp.get(), data, size);
}

std::string Md5::finishHex() {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_DigestFinal_ex(context_->evp.get(), digest, &length);
    // A finished context takes no more input until it is initialised again.
    EVP_DigestInit_ex(context_->evp.get(), EVP_md5(), nullptr);
    std::string hex;
    hex.reserve(length * 2);
    char pair[3];
    for (unsigned int i = 0; i < length; ++i) {
        // Two digits and the terminating null fill pair; the padding turns byte 10 into "0a".
        std::snprintf(pair, sizeof pair, "%02x", digest[i]);
        hex += pair;
    }
    return hex;
}

std::string md5Hex(std::string_view bytes) {
    Md5 md5;
    md5.update(bytes.data(), bytes.size());
    return md5.finishHex();
}

}  // namespace net
