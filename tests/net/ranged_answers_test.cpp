// What a download takes of an answer to a ranged request: the range asked (a piece of a file,
// the rest of a partial file, or none) against the answer's status, Content-Range and body
// length. The sink decides this for every transfer, so it is driven here as the transfer
// drives it: begin, the body, close.

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "net/chunk_check_sink.h"
#include "net/file_request.h"
#include "net/file_sink.h"
#include "net/md5.h"
#include "net/range_bytes_sink.h"
#include "net/sha256.h"
#include "tests/support/file_text.h"
#include "tests/support/temp_folder.h"

namespace {

using testing_support::readFile;
using testing_support::writeFile;

constexpr std::uint64_t kFileSize = 100;

enum class Asked { kRange10To19, kRestFrom40, kWhole };

enum class Outcome {
    kTaken,    // written at its place; the file holds the listed bytes there
    kWhole,    // the whole file came instead and replaced what was there
    kRefused,  // the transfer ends: the sink fails
    kDropped,  // no content (the request fails on its status); nothing written
};

struct RangeCase {
    const char* name;
    Asked asked;
    long status;
    const char* contentRange;
    std::size_t bodyLength;
    Outcome outcome;
};

class RangedAnswers : public testing::TestWithParam<RangeCase> {};

TEST_P(RangedAnswers, AreTakenOnlyAsAsked) {
    const RangeCase& c = GetParam();
    testing_support::TempFolder folder;
    const auto path = folder.path() / "file.download";
    const std::string before(kFileSize, 'o');
    writeFile(path, before);
    const std::string body(c.bodyLength, 'n');

    FileSink sink(path, net::DigestKind::kMd5, kFileSize);
    bool opened = false;
    switch (c.asked) {
        case Asked::kRange10To19:
            opened = sink.openForRange({10, 19});
            break;
        case Asked::kRestFrom40:
            opened = sink.openToResume(40);
            break;
        case Asked::kWhole:
            opened = sink.open();
            break;
    }
    ASSERT_TRUE(opened);
    const bool ok = sink.begin(c.status, c.contentRange) && sink.write(body.data(), body.size()) &&
                    sink.close();
    sink.close();
    EXPECT_EQ(ok, c.outcome != Outcome::kRefused);
    EXPECT_EQ(sink.rangeIgnored(), c.asked == Asked::kRange10To19 && c.status == 200);
    const std::string after = readFile(path);
    switch (c.outcome) {
        case Outcome::kTaken:
            if (c.asked == Asked::kRange10To19) {
                EXPECT_EQ(after, before.substr(0, 10) + body + before.substr(20));
                EXPECT_EQ(sink.fileBytes(), body.size());
            } else {
                const std::string kept = c.asked == Asked::kRestFrom40 ? before.substr(0, 40) : "";
                EXPECT_EQ(after, kept + body);
                // The digest covers the kept bytes too: the whole file is checked.
                EXPECT_EQ(sink.digestHex(), net::md5Hex(kept + body));
            }
            break;
        case Outcome::kWhole:
            EXPECT_EQ(after, body);
            EXPECT_EQ(sink.digestHex(), net::md5Hex(body));
            break;
        case Outcome::kRefused:
            // Never the body written at a place it does not belong; a range's file (which
            // the other worker writes too) not touched at all, a whole body included.
            EXPECT_EQ(after.find("nnnnnnnnnnn"), std::string::npos);
            if (c.asked == Asked::kRange10To19) {
                EXPECT_EQ(after, before);
            }
            break;
        case Outcome::kDropped:
            EXPECT_EQ(after.find('n'), std::string::npos);
            break;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RangedAnswers,
    testing::Values(
        // A piece of the file, bytes 10..19.
        RangeCase{"RangeExact", Asked::kRange10To19, 206, "bytes 10-19/100", 10, Outcome::kTaken},
        RangeCase{"RangeBodyLonger", Asked::kRange10To19, 206, "bytes 10-19/100", 11,
                  Outcome::kRefused},
        RangeCase{"RangeOfAnotherPlace", Asked::kRange10To19, 206, "bytes 0-9/100", 10,
                  Outcome::kRefused},
        RangeCase{"RangeLonger", Asked::kRange10To19, 206, "bytes 10-20/100", 10,
                  Outcome::kRefused},
        RangeCase{"RangeOfAnotherFile", Asked::kRange10To19, 206, "bytes 10-19/200", 10,
                  Outcome::kRefused},
        RangeCase{"RangeUnknownTotal", Asked::kRange10To19, 206, "bytes 10-19/*", 10,
                  Outcome::kRefused},
        RangeCase{"RangeWithoutContentRange", Asked::kRange10To19, 206, "", 10, Outcome::kRefused},
        RangeCase{"RangeOtherUnit", Asked::kRange10To19, 206, "items 10-19/100", 10,
                  Outcome::kRefused},
        RangeCase{"RangeAnsweredWhole", Asked::kRange10To19, 200, "", 100, Outcome::kRefused},
        RangeCase{"RangeAnsweredWholeTooLong", Asked::kRange10To19, 200, "", 101,
                  Outcome::kRefused},
        RangeCase{"RangeNotSatisfiable", Asked::kRange10To19, 416, "bytes */100", 0,
                  Outcome::kDropped},
        RangeCase{"RangeServerError", Asked::kRange10To19, 500, "", 20, Outcome::kDropped},
        // The rest of a partial file of 40 bytes.
        RangeCase{"RestExact", Asked::kRestFrom40, 206, "bytes 40-99/100", 60, Outcome::kTaken},
        RangeCase{"RestTooLong", Asked::kRestFrom40, 206, "bytes 40-99/100", 61, Outcome::kRefused},
        RangeCase{"RestFromAnotherByte", Asked::kRestFrom40, 206, "bytes 41-99/100", 59,
                  Outcome::kRefused},
        RangeCase{"RestFromTheStart", Asked::kRestFrom40, 206, "bytes 0-99/100", 60,
                  Outcome::kRefused},
        RangeCase{"RestWithoutContentRange", Asked::kRestFrom40, 206, "", 60, Outcome::kRefused},
        RangeCase{"RestAnsweredWhole", Asked::kRestFrom40, 200, "", 100, Outcome::kWhole},
        RangeCase{"RestNotSatisfiable", Asked::kRestFrom40, 416, "bytes */100", 0,
                  Outcome::kDropped},
        // No range asked: a partial answer is none of ours.
        RangeCase{"WholeExact", Asked::kWhole, 200, "", 100, Outcome::kTaken},
        RangeCase{"WholeTooLong", Asked::kWhole, 200, "", 101, Outcome::kRefused},
        RangeCase{"WholeAnsweredPartly", Asked::kWhole, 206, "bytes 0-99/100", 100,
                  Outcome::kRefused}),
    [](const testing::TestParamInfo<RangeCase>& info) { return info.param.name; });

// A range kept in memory (blocks of a chunk, or block sums) is taken under the same rule:
// a 206 for exactly the bytes asked, never more of them, never a whole answer.
TEST(RangeBytes, AreTakenOnlyAsAsked) {
    const struct {
        const char* name;
        long status;
        const char* contentRange;
        std::size_t bodyLength;
        bool taken;         // every call accepted
        bool complete;      // the range is all here
        bool rangeIgnored;  // the answer was the whole resource
    } cases[] = {
        {"exact", 206, "bytes 10-19/100", 10, true, true, false},
        {"short", 206, "bytes 10-19/100", 9, true, false, false},
        {"body longer", 206, "bytes 10-19/100", 11, false, false, false},
        {"another place", 206, "bytes 0-9/100", 10, false, false, false},
        {"another resource's size", 206, "bytes 10-19/200", 10, false, false, false},
        {"without Content-Range", 206, "", 10, false, false, false},
        {"answered whole", 200, "", 100, false, false, true},
        {"a failing status", 404, "", 20, true, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RangeBytesSink sink({10, 19}, kFileSize);
        const std::string body(c.bodyLength, 'n');
        const bool taken =
            sink.begin(c.status, c.contentRange) && sink.write(body.data(), body.size());
        EXPECT_EQ(taken, c.taken);
        EXPECT_EQ(sink.complete(), c.complete);
        EXPECT_EQ(sink.rangeIgnored(), c.rangeIgnored);
        if (sink.complete())
            EXPECT_EQ(sink.bytes(), body);
        else
            EXPECT_LE(sink.bytes().size(), 10u);
    }
}

// The sink that receives what the chunk check passes on.
struct CollectingSink final : ResponseSink {
    bool write(const char* data, std::size_t size) override {
        body.append(data, size);
        return true;
    }
    std::string body;
};

net::FileChunk chunkOf(std::uint64_t offset, const std::string& bytes) {
    net::FileChunk chunk;
    chunk.offset = offset;
    chunk.length = static_cast<std::uint32_t>(bytes.size());
    net::Sha256 digest;
    digest.update(bytes.data(), bytes.size());
    chunk.sha256 = digest.finish();
    return chunk;
}

// A range's chunks are checked as they stream, whatever the pieces the body comes in.
TEST(ChunkCheck, TakesOnlyEveryChunkWholeAndRight) {
    const std::string a(7, 'a'), b(5, 'b');
    const std::vector<net::FileChunk> chunks = {chunkOf(10, a), chunkOf(17, b)};
    const struct {
        const char* name;
        long status;
        std::vector<std::string> pieces;
        bool taken;  // every write accepted
        bool allChecked;
    } cases[] = {
        {"whole in one piece", 206, {a + b}, true, true},
        {"split across the boundary", 206, {"aaa", "aaaab", "bbbb"}, true, true},
        {"one byte at a time",
         206,
         {"a", "a", "a", "a", "a", "a", "a", "b", "b", "b", "b", "b"},
         true,
         true},
        {"the second chunk wrong", 206, {a + "bbbbc"}, false, false},
        {"the first chunk wrong", 206, {"aaaaaab", "bbbb"}, false, false},
        {"short", 206, {a + "bb"}, true, false},
        {"a byte past the last chunk", 206, {a + b + "x"}, false, false},
        {"the whole file instead", 200, {"anything at all"}, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CollectingSink collected;
        ChunkCheckSink sink(collected, chunks);
        ASSERT_TRUE(sink.begin(c.status, ""));
        bool taken = true;
        for (const std::string& piece : c.pieces)
            taken = taken && sink.write(piece.data(), piece.size());
        EXPECT_EQ(taken, c.taken);
        EXPECT_EQ(sink.allChecked(), c.allChecked);
        // What is passed on was checked as far as it went: a wrong chunk never reaches it whole.
        if (!c.taken) {
            EXPECT_NE(collected.body, a + b);
        }
    }
}

}  // namespace
