// A compressed body as a mirror could send it, through the decompressing sink. The first two
// bytes choose the listed size (up to 64 KiB) and the size of the pieces the body comes in.
// What is handed on never passes the listed size, and the answer does not depend on how the
// body was cut into pieces.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>

#include "net/zstd_decode_sink.h"
#include "tests/fuzz/fuzz_check.h"

namespace {

class Collect final : public ResponseSink {
public:
    bool write(const char* data, std::size_t size) override {
        bytes.append(data, size);
        return true;
    }
    std::string bytes;
};

struct Outcome {
    bool complete = false;
    bool refused = false;
    std::string output;
};

Outcome feed(const char* body, std::size_t size, std::uint64_t limit, std::size_t piece) {
    Collect next;
    net::ZstdDecodeSink sink(next, limit);
    sink.begin(200, "");
    for (std::size_t at = 0; at < size; at += piece)
        if (!sink.write(body + at, std::min(piece, size - at)))
            break;
    return {sink.complete(), sink.refused(), next.bytes};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2)
        return 0;
    const std::uint64_t limit = std::uint64_t{data[0]} << 8;
    const std::size_t piece = std::size_t{data[1]} + 1;
    const char* body = reinterpret_cast<const char*>(data + 2);
    const Outcome whole = feed(body, size - 2, limit, size);
    const Outcome pieces = feed(body, size - 2, limit, piece);
    FUZZ_CHECK(whole.output.size() <= limit);
    FUZZ_CHECK(!(whole.complete && whole.refused));
    FUZZ_CHECK(whole.complete == pieces.complete);
    FUZZ_CHECK(whole.refused == pieces.refused);
    // A refused body may stop at another point when cut otherwise; what came out agrees.
    const std::size_t common = std::min(whole.output.size(), pieces.output.size());
    FUZZ_CHECK(whole.output.compare(0, common, pieces.output, 0, common) == 0);
    if (whole.complete)
        FUZZ_CHECK(whole.output == pieces.output);
    return 0;
}
