#pragma once
// SHA-256 digests (FIPS 180-4) through OpenSSL, fed in pieces so files of any size take fixed
// memory.

#include <array>
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

namespace net {

class Sha256 {
public:
    Sha256();
    ~Sha256();

    Sha256(const Sha256&) = delete;
    Sha256& operator=(const Sha256&) = delete;

    void update(const void* data, std::size_t size);

    // 64 lower-case hexadecimal digits of everything fed so far; the digest is then finished
    // and a new one starts.
    std::string finishHex();
    // The same digest as 32 bytes.
    std::array<unsigned char, 32> finish();

private:
    struct Context;
    std::unique_ptr<Context> context_;
};

// 64 lower-case hexadecimal digits of the bytes (the digest of nothing when empty).
std::string sha256Hex(std::string_view bytes);

// Whether text is 64 hexadecimal digits (either case).
bool isSha256Text(std::string_view text);

}  // namespace net
