// The chunker's cut points: the same for the same bytes however they are fed, within their
// bounds, and moved only near an edit.

#include "net/chunker.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<unsigned char>;

// The seed fixes the content, so a failure can be repeated. Each byte is the low eight bits of one
// generator output.
Bytes randomBytes(std::size_t size, std::uint64_t seed) {
    std::mt19937_64 random(seed);
    Bytes bytes(size);
    for (unsigned char& byte : bytes)
        byte = static_cast<unsigned char>(random());
    return bytes;
}

// Chunk lengths of bytes fed in pieces of at most piece bytes.
std::vector<std::uint32_t> cut(const Bytes& bytes, std::size_t piece) {
    // One chunker serves all pieces: what it has seen of an unfinished chunk must carry over from
    // one piece to the next.
    net::Chunker chunker;
    std::vector<std::uint32_t> lengths;
    std::uint32_t length = 0;
    for (std::size_t at = 0; at < bytes.size();) {
        const std::size_t end = std::min(bytes.size(), at + piece);
        // A scan may stop at a cut before the end of the piece, so the rest is offered again until
        // the piece is used up. Several chunks can end within one piece.
        while (at < end) {
            bool ended = false;
            const std::size_t taken = chunker.scan(bytes.data() + at, end - at, ended);
            at += taken;
            length += static_cast<std::uint32_t>(taken);
            if (ended) {
                lengths.push_back(length);
                length = 0;
            }
        }
    }
    // The bytes since the last cut are counted on both sides, here and in the chunker, and the
    // counts must agree.
    EXPECT_EQ(chunker.pending(), length);
    // The tail has no cut of its own and is added here. When the data ends exactly on a cut,
    // length is 0 and no empty chunk is added.
    if (length)
        lengths.push_back(length);
    return lengths;
}

// Splits the bytes by the given lengths and keeps only the contents, so chunks can be compared
// wherever they lie in the file. Equal chunks collapse into one entry. The lengths must not add up
// to more than the bytes.
std::set<std::string> chunkContents(const Bytes& bytes, const std::vector<std::uint32_t>& lengths) {
    std::set<std::string> contents;
    std::size_t offset = 0;
    for (std::uint32_t length : lengths) {
        contents.emplace(bytes.begin() + offset, bytes.begin() + offset + length);
        offset += length;
    }
    return contents;
}

TEST(Chunker, CutsTheSameWhateverThePieces) {
    const Bytes bytes = randomBytes(3 << 20, 1);
    // Fed as a single piece, this is the reference for the others, down to one byte at a time.
    const std::vector<std::uint32_t> whole = cut(bytes, bytes.size());
    for (std::size_t piece : {std::size_t{1}, std::size_t{7}, std::size_t{4096},
                              std::size_t{net::kMinChunk}, std::size_t{1 << 20}})
        EXPECT_EQ(cut(bytes, piece), whole) << "pieces of " << piece;
}

TEST(Chunker, KeepsEveryChunkWithinItsBounds) {
    struct Case {
        const char* name;
        Bytes bytes;
    };
    const Case cases[] = {
        {"random", randomBytes(8 << 20, 2)},
        // A fingerprint that never passes the test: every chunk is cut at the maximum.
        {"zeros", Bytes(2 * net::kMaxChunk + 5, 0)},
        {"shorter than the minimum", randomBytes(net::kMinChunk - 1, 3)},
    };
    for (const Case& c : cases) {
        const std::vector<std::uint32_t> lengths = cut(c.bytes, 65536);
        std::uint64_t total = 0;
        for (std::size_t i = 0; i < lengths.size(); ++i) {
            total += lengths[i];
            EXPECT_LE(lengths[i], net::kMaxChunk) << c.name;
            // The last chunk ends where the data does, so only those before it must exceed the
            // minimum.
            if (i + 1 < lengths.size()) {
                EXPECT_GT(lengths[i], net::kMinChunk) << c.name;
            }
        }
        EXPECT_EQ(total, c.bytes.size()) << c.name;
    }
    const std::vector<std::uint32_t> random = cut(cases[0].bytes, 65536);
    // The mean chunk length over 8 MiB of random bytes. It only has to lie within a factor of two
    // of kAverageChunk, as the cuts depend on the content.
    const double average = 8.0 * (1 << 20) / static_cast<double>(random.size());
    EXPECT_GT(average, net::kAverageChunk / 2.0);
    EXPECT_LT(average, net::kAverageChunk * 2.0);
    // Two full chunks and the remaining 5 bytes: nothing but the maximum cuts a run of zeros.
    EXPECT_EQ(cut(cases[1].bytes, 65536),
              (std::vector<std::uint32_t>{net::kMaxChunk, net::kMaxChunk, 5}));
}

// One byte inserted or removed: within a chunk, only that chunk changes. On the last bytes
// of a chunk, which decide its cut, the cut moves and the chunks after it follow until the
// two cuttings meet again: a few chunks, never the rest of the file.
TEST(Chunker, AnEditMovesOnlyTheChunksAroundIt) {
    const Bytes old = randomBytes(6 << 20, 4);
    const std::vector<std::uint32_t> oldLengths = cut(old, old.size());
    const std::set<std::string> oldChunks = chunkContents(old, oldLengths);
    // Also the offset of the second chunk's first byte. An edit at firstCut therefore leaves the
    // first chunk whole, while one at firstCut - 1 touches its last byte.
    const std::size_t firstCut = oldLengths[0];
    struct Case {
        std::size_t at;
        bool decidesACut;
    };
    const Case cases[] = {
        {0, false},
        {100, false},
        {firstCut, false},
        {firstCut + 1, false},
        {old.size() / 2, false},
        {old.size() - 3, false},
        {old.size(), false},
        {firstCut - 1, true},
        {firstCut - 40, true},
    };
    for (const Case& c : cases) {
        for (bool insert : {true, false}) {
            // Past the last byte there is nothing to erase; inserting there appends.
            if (!insert && c.at == old.size())
                continue;
            Bytes edited = old;
            if (insert)
                edited.insert(edited.begin() + static_cast<std::ptrdiff_t>(c.at), 0x5a);
            else
                edited.erase(edited.begin() + static_cast<std::ptrdiff_t>(c.at));
            const std::vector<std::uint32_t> lengths = cut(edited, edited.size());
            std::size_t changed = 0;
            std::uint64_t changedBytes = 0;
            std::size_t offset = 0;
            for (std::uint32_t length : lengths) {
                // Looked up by content, not by offset: after the edit all later chunks are shifted
                // by one byte, yet count as unchanged.
                if (!oldChunks.count(
                        std::string(edited.begin() + offset, edited.begin() + offset + length))) {
                    ++changed;
                    changedBytes += length;
                }
                offset += length;
            }
            const std::string what = (insert ? "insert at " : "erase at ") + std::to_string(c.at);
            // Where the cut itself may move, the number of chunks affected is not fixed, so their
            // total size is bounded instead.
            if (c.decidesACut) {
                EXPECT_LE(changedBytes, 4u * net::kMaxChunk) << what;
            } else {
                EXPECT_EQ(changed, 1u) << what;
            }
        }
    }
}

}  // namespace
