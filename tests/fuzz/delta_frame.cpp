// A delta's body as the updater decodes it while it streams, against a fixed old version: the
// first four bytes are the listed size (little-endian, below 1 MiB), the fifth the size of the
// pieces the body arrives in, the rest the body.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>

#include "net/delta_sink.h"
#include "tests/fuzz/fuzz_check.h"

namespace {

class Collect final : public ResponseSink {
public:
    bool write(const char*, std::size_t size) override {
        bytes += size;
        return true;
    }
    std::uint64_t bytes = 0;
};

// 64 KiB of the old version: the seed's delta was made against the same bytes.
const std::string& base() {
    static const std::string bytes = [] {
        std::string text(64 * 1024, '\0');
        for (std::size_t i = 0; i < text.size(); ++i)
            text[i] = static_cast<char>((i * 31 + i / 997) % 251);
        return text;
    }();
    return bytes;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 5)
        return 0;
    const std::uint64_t fileBytes =
        (data[0] | data[1] << 8 | data[2] << 16 | std::uint64_t{data[3]} << 24) % (1 << 20);
    const std::size_t piece = std::size_t{data[4]} + 1;
    Collect collect;
    DeltaSink sink(collect, base(), fileBytes);
    bool taken = sink.begin(200, "");
    for (std::size_t at = 5; taken && at < size; at += piece)
        taken = sink.write(reinterpret_cast<const char*>(data) + at, std::min(piece, size - at));
    // Never more than the listed size reaches the file, and a whole frame is exactly it.
    FUZZ_CHECK(collect.bytes <= fileBytes);
    FUZZ_CHECK(!sink.complete() || (taken && collect.bytes == fileBytes));
    return 0;
}
