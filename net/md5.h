#pragma once
// MD5 digests (RFC 1321) through OpenSSL, fed in pieces so files of any size take fixed memory.

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

namespace net {

class Md5 {
public:
    Md5();
    ~Md5();

    Md5(const Md5&) = delete;
    Md5& operator=(const Md5&) = delete;

    void update(const void* data, std::size_t size);

    // 32 lower-case hexadecimal digits of everything fed so far; the digest is then finished
    // and a new one starts.
    std::string finishHex();

private:
    struct Context;
    std::unique_ptr<Context> context_;
};

// 32 lower-case hexadecimal digits of the bytes (the digest of nothing when empty).
std::string md5Hex(std::string_view bytes);

}  // namespace net
