// A delta decoded while it streams: the frame header is held to the listed size and the
// window limit before anything is decoded, and only one whole frame is taken.

#include "net/delta_sink.h"

#include <gtest/gtest.h>
#include <zstd.h>

#include <algorithm>
#include <cstdint>
#include <string>

#include "net/delta_limits.h"
#include "tests/support/random_bytes.h"

namespace {

using testing_support::randomBytes;

class Collect final : public ResponseSink {
public:
    bool write(const char* data, std::size_t size) override {
        bytes.append(data, size);
        return true;
    }
    std::string bytes;
};

// target compressed with base as its prefix; contentSize: whether the header says its size.
std::string frame(const std::string& base, const std::string& target, bool contentSize = true) {
    ZSTD_CCtx* context = ZSTD_createCCtx();
    ZSTD_CCtx_setParameter(context, ZSTD_c_contentSizeFlag, contentSize ? 1 : 0);
    ZSTD_CCtx_refPrefix(context, base.data(), base.size());
    std::string out(ZSTD_compressBound(target.size()), '\0');
    const std::size_t size =
        ZSTD_compress2(context, out.data(), out.size(), target.data(), target.size());
    ZSTD_freeCCtx(context);
    out.resize(ZSTD_isError(size) ? 0 : size);
    return out;
}

// The first bytes of a frame that says it decodes to contentSize bytes with a window of
// 2^windowLog (no single segment, so the window is its own field).
std::string header(int windowLog, std::uint64_t contentSize) {
    std::string bytes = "\x28\xB5\x2F\xFD";
    bytes += static_cast<char>(0xC0);  // an 8-byte content size, no checksum, no dictionary
    bytes += static_cast<char>((windowLog - 10) << 3);
    for (int i = 0; i < 8; ++i)
        bytes += static_cast<char>((contentSize >> (8 * i)) & 0xFF);
    return bytes;
}

struct Fed {
    bool taken;  // every write answered true
    bool complete;
    std::string out;
};

Fed feed(const std::string& base, std::uint64_t fileBytes, const std::string& body,
         std::size_t piece) {
    Collect collect;
    DeltaSink sink(collect, base, fileBytes);
    bool taken = sink.begin(200, "");
    for (std::size_t at = 0; taken && at < body.size(); at += piece)
        taken = sink.write(body.data() + at, std::min(piece, body.size() - at));
    return {taken, sink.complete(), collect.bytes};
}

TEST(DeltaSinkTest, DecodesOneWholeFrameOfTheListedSizeOnly) {
    const std::string base = randomBytes(300 * 1024, 1);
    std::string target = base.substr(1000) + randomBytes(5000, 2) + base.substr(0, 1000);
    const std::string delta = frame(base, target);
    ASSERT_FALSE(delta.empty());
    ASSERT_LT(delta.size(), 20 * 1024u);
    const struct {
        const char* name;
        std::string body;
        std::uint64_t fileBytes;
        bool taken, complete;
    } cases[] = {
        {"the frame", delta, target.size(), true, true},
        {"cut short", delta.substr(0, delta.size() - 10), target.size(), true, false},
        {"only its header", delta.substr(0, 6), target.size(), true, false},
        {"bytes after it", delta + "x", target.size(), false, false},
        {"two frames", delta + delta, target.size(), false, false},
        {"listed one byte shorter", delta, target.size() - 1, false, false},
        {"listed one byte longer", delta, target.size() + 1, false, false},
        {"its size unsaid", frame(base, target, false), target.size(), false, false},
        {"a skippable frame", std::string("\x50\x2A\x4D\x18\x01\0\0\0x", 9), 1, false, false},
        {"not zstd", "hello world, not a frame", 1, false, false},
        {"a window beyond the limit", header(net::kMaxDeltaWindowLog + 1, 5), 5, false, false},
        // Accepted as far as it goes: the rest of the frame would follow.
        {"a window at the limit", header(net::kMaxDeltaWindowLog, 5), 5, true, false},
    };
    for (const auto& c : cases) {
        for (const std::size_t piece : {std::size_t{1}, std::size_t{1} << 20}) {
            SCOPED_TRACE(std::string(c.name) + (piece == 1 ? ", byte by byte" : ", at once"));
            const Fed fed = feed(base, c.fileBytes, c.body, piece);
            EXPECT_EQ(fed.taken, c.taken);
            EXPECT_EQ(fed.complete, c.complete);
            if (c.complete) {
                EXPECT_TRUE(fed.out == target);
            }
            EXPECT_LE(fed.out.size(), c.fileBytes);
        }
    }
}

// Decoded against another base of the same size, a frame still decodes: only the digest of
// the result tells (the download's check).
TEST(DeltaSinkTest, AnotherBaseMakesAnotherFile) {
    const std::string base = randomBytes(100 * 1024, 3);
    const std::string target = base + randomBytes(1000, 4);
    const Fed fed = feed(randomBytes(base.size(), 5), target.size(), frame(base, target), 4096);
    EXPECT_FALSE(fed.complete && fed.out == target);
}

}  // namespace
