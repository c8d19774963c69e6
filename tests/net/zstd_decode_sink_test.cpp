// The decompressing sink against bodies a mirror could send, fed whole and in small pieces.

#include "net/zstd_decode_sink.h"

#include <gtest/gtest.h>
#include <zstd.h>

#include <algorithm>
#include <cstdint>
#include <string>

#include "tests/support/random_bytes.h"

namespace {

// Keeps what it is given; refuses a write once told to.
class Collect final : public ResponseSink {
public:
    bool write(const char* data, std::size_t size) override {
        if (refuseAfter && bytes.size() + size > *refuseAfter)
            return false;
        bytes.append(data, size);
        return true;
    }
    std::string bytes;
    std::optional<std::size_t> refuseAfter;
};

std::string frame(const std::string& content, int level = 3) {
    std::string out(ZSTD_compressBound(content.size()), '\0');
    const std::size_t size =
        ZSTD_compress(out.data(), out.size(), content.data(), content.size(), level);
    out.resize(ZSTD_isError(size) ? 0 : size);
    return out;
}

struct Fed {
    bool accepted = true;  // every write taken
    bool complete = false;
    bool refused = false;
    std::string output;
};

Fed feed(const std::string& body, std::uint64_t maxOutput, std::size_t piece, long status = 200) {
    Collect next;
    net::ZstdDecodeSink sink(next, maxOutput);
    Fed fed;
    fed.accepted = sink.begin(status, "");
    for (std::size_t at = 0; fed.accepted && at < body.size(); at += piece)
        fed.accepted = sink.write(body.data() + at, std::min(piece, body.size() - at));
    fed.complete = sink.complete();
    fed.refused = sink.refused();
    fed.output = next.bytes;
    return fed;
}

TEST(ZstdDecodeSink, TakesOneWholeFrameAndRefusesTheRest) {
    const std::string text(300000, 'a');
    const std::string content = text + testing_support::randomBytes(200000, 5);
    const std::string good = frame(content);
    // A frame made from more than the listed bytes: the file it would make never grows past
    // the listed size.
    const std::string bomb = frame(content + std::string(256 * 1024 * 1024, '\0'), 1);
    const std::string skippable =
        std::string("\x50\x2A\x4D\x18\x04\x00\x00\x00", 8) + "abcd" + good;
    const struct {
        const char* name;
        std::string body;
        bool complete;
        bool refused;
    } cases[] = {
        {"a whole frame", good, true, false},
        {"cut short", good.substr(0, good.size() / 2), false, false},
        {"cut in its header", good.substr(0, 3), false, false},
        {"empty", "", false, false},
        {"a bomb", bomb, false, true},
        {"bytes after the frame", good + "x", false, true},
        {"a second frame", good + frame("more"), false, true},
        {"not a frame", content, false, true},
        {"a skippable frame first", skippable, false, true},
    };
    for (const auto& c : cases) {
        for (const std::size_t piece : {std::size_t{1} << 30, std::size_t{1000}, std::size_t{1}}) {
            if (piece == 1 && c.body.size() > 100000 && &c != &cases[0])
                continue;  // byte by byte only where it is quick
            SCOPED_TRACE(std::string(c.name) + ", pieces of " + std::to_string(piece));
            const Fed fed = feed(c.body, content.size(), piece);
            EXPECT_EQ(fed.complete, c.complete);
            EXPECT_EQ(fed.refused, c.refused);
            EXPECT_LE(fed.output.size(), content.size());
            // What was handed on is a beginning of the content (no dump of a megabyte).
            EXPECT_TRUE(fed.output == content.substr(0, fed.output.size()));
            if (c.complete) {
                EXPECT_EQ(fed.output.size(), content.size());
            }
        }
    }
}

// A listed size one byte short of the content is refused at that size, with nothing of the
// write that would pass it handed on.
TEST(ZstdDecodeSink, RefusesAtTheListedSize) {
    const std::string content(1 << 20, 'q');
    const Fed fed = feed(frame(content), content.size() - 1, 4096);
    EXPECT_FALSE(fed.accepted);
    EXPECT_TRUE(fed.refused);
    EXPECT_LT(fed.output.size(), content.size());
}

// The body of another status is not decoded: its sink decides (a 404's page is dropped).
TEST(ZstdDecodeSink, PassesOtherStatusesThrough) {
    const Fed fed = feed("<html>not here</html>", 100, 7, 404);
    EXPECT_TRUE(fed.accepted);
    EXPECT_FALSE(fed.complete);
    EXPECT_FALSE(fed.refused);
    EXPECT_EQ(fed.output, "<html>not here</html>");
}

// A refusal by the next sink (a full disk) ends the transfer but is not the frame's fault.
TEST(ZstdDecodeSink, ARefusalOfTheNextSinkIsNotTheFrames) {
    Collect next;
    next.refuseAfter = 1000;
    net::ZstdDecodeSink sink(next, 1 << 20);
    ASSERT_TRUE(sink.begin(200, ""));
    const std::string body = frame(std::string(100000, 'r'));
    EXPECT_FALSE(sink.write(body.data(), body.size()));
    EXPECT_FALSE(sink.refused());
    EXPECT_FALSE(sink.complete());
    EXPECT_FALSE(sink.write("x", 1));
}

}  // namespace
