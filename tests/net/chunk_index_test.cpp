// The chunk index: what the publisher writes reads back, and whatever a mirror may send
// instead is refused whole.

#include "net/chunk_index.h"

#include <gtest/gtest.h>

#include <fstream>
#include <random>
#include <string>

#include "net/chunker.h"
#include "net/file_chunks.h"
#include "net/sha256.h"
#include "tests/support/temp_folder.h"

namespace {

// Builds a valid index of three chunks laid end to end: offsets 0, kMaxChunk and kMaxChunk +
// 70000, with fileSize as the sum of the lengths. The refusal cases below depend on there being
// three chunks.
net::ChunkIndex sample() {
    net::ChunkIndex index;
    const std::uint32_t lengths[] = {net::kMaxChunk, 70000, 12};
    for (std::uint32_t length : lengths) {
        net::FileChunk chunk;
        chunk.offset = index.fileSize;
        chunk.length = length;
        // The digest is only a pattern from the low byte of the length, not a real hash: 70000 is
        // 0x11170, so that chunk gets 32 bytes of 0x70.
        chunk.sha256.fill(static_cast<unsigned char>(length));
        index.chunks.push_back(chunk);
        index.fileSize += length;
    }
    return index;
}

TEST(ChunkIndex, ReadsBackWhatItWrote) {
    // An index without chunks must survive the round trip too. Since read starts with fileSize 99,
    // the 0 expected for it can only come from the reader.
    for (const net::ChunkIndex& written : {sample(), net::ChunkIndex{}}) {
        net::ChunkIndex read;
        read.fileSize = 99;
        ASSERT_TRUE(net::readChunkIndex(net::writeChunkIndex(written), read));
        EXPECT_EQ(read.fileSize, written.fileSize);
        // This has to stop the test on a mismatch, because the loop uses the size of one vector to
        // index both.
        ASSERT_EQ(read.chunks.size(), written.chunks.size());
        for (std::size_t i = 0; i < read.chunks.size(); ++i) {
            EXPECT_EQ(read.chunks[i].offset, written.chunks[i].offset);
            EXPECT_EQ(read.chunks[i].length, written.chunks[i].length);
            EXPECT_EQ(read.chunks[i].sha256, written.chunks[i].sha256);
        }
    }
}

void setByte(std::string& bytes, std::size_t at, unsigned value) {
    bytes[at] = static_cast<char>(value);
}

TEST(ChunkIndex, RefusesAnythingElse) {
    const std::string good = net::writeChunkIndex(sample());
    // The length of the first chunk takes four bytes here, lowest byte first, as the last two
    // cases rely on.
    constexpr std::size_t kFirstLength = 32;  // after the 32-byte header
    struct Case {
        const char* name;
        void (*change)(std::string&);
    };
    // Each change damages one thing in an otherwise valid index. The count starts at byte 28 with
    // its low byte first, so 4 there claims a chunk that has no entry. Setting byte 31 to 0x80
    // makes it 0x80000003, which times an even entry size gives the same 32-bit product as 3 does,
    // so a size check in 32 bits would let it pass.
    const Case cases[] = {
        {"empty", [](std::string& b) { b.clear(); }},
        {"header only, cut", [](std::string& b) { b.resize(20); }},
        {"magic", [](std::string& b) { b[0] = 'X'; }},
        {"version 2", [](std::string& b) { setByte(b, 4, 2); }},
        {"other minimum", [](std::string& b) { setByte(b, 9, 0x41); }},
        {"other maximum", [](std::string& b) { setByte(b, 18, 5); }},
        {"one byte missing", [](std::string& b) { b.pop_back(); }},
        {"one byte more", [](std::string& b) { b.push_back('\0'); }},
        {"count one more", [](std::string& b) { setByte(b, 28, 4); }},
        {"count wrapped", [](std::string& b) { setByte(b, 31, 0x80); }},
        {"size one more",
         [](std::string& b) { setByte(b, 20, static_cast<unsigned char>(b[20]) + 1); }},
        {"size far larger", [](std::string& b) { setByte(b, 27, 0xff); }},
        {"zero length", [](std::string& b) { b.replace(kFirstLength, 4, std::string(4, '\0')); }},
        {"length above the maximum",
         [](std::string& b) { b.replace(kFirstLength, 4, std::string("\x01\x00\x04\x00", 4)); }},
    };
    for (const Case& c : cases) {
        std::string bytes = good;
        c.change(bytes);
        // The output starts filled in, so a reader that stored the size before it had checked
        // everything would be caught by the 7 being gone.
        net::ChunkIndex read = sample();
        read.fileSize = 7;
        EXPECT_FALSE(net::readChunkIndex(bytes, read)) << c.name;
        EXPECT_EQ(read.fileSize, 7u) << c.name;  // unchanged
    }
}

// A file's index: its chunks in order, each with the SHA-256 of its bytes.
TEST(ChunkIndex, IndexesAFileChunkByChunk) {
    testing_support::TempFolder folder;
    // Three chunks of the largest size fall 1234 bytes short of this, so wherever the cuts land
    // there are at least four chunks.
    std::string bytes(3 * net::kMaxChunk + 1234, '\0');
    std::mt19937 random(5);
    for (char& byte : bytes)
        byte = static_cast<char>(random());
    const auto path = folder.path() / "big.bin";
    // The unnamed stream is closed at the end of this statement, so the whole content is on disk
    // before chunkFile opens it.
    std::ofstream(path, std::ios::binary)
        .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));

    net::ChunkIndex index;
    ASSERT_TRUE(net::chunkFile(path, index));
    EXPECT_EQ(index.fileSize, bytes.size());
    ASSERT_GT(index.chunks.size(), 3u);
    // Tracks where the next chunk has to start, which rules out gaps and overlaps; at the end it
    // must have reached the file's size.
    std::uint64_t offset = 0;
    for (const net::FileChunk& chunk : index.chunks) {
        EXPECT_EQ(chunk.offset, offset);
        net::Sha256 sha256;
        sha256.update(bytes.data() + chunk.offset, chunk.length);
        EXPECT_EQ(chunk.sha256, sha256.finish());
        offset += chunk.length;
    }
    EXPECT_EQ(offset, bytes.size());

    // Starts as a copy of the filled index, so that a failed call which cleared its output would
    // show.
    net::ChunkIndex untouched = index;
    EXPECT_FALSE(net::chunkFile(folder.path() / "missing.bin", untouched));
    EXPECT_EQ(untouched.chunks.size(), index.chunks.size());
    net::ChunkIndex empty;
    // A file of no bytes is a success with no chunks, unlike a missing file.
    std::ofstream(folder.path() / "empty.bin", std::ios::binary).flush();
    ASSERT_TRUE(net::chunkFile(folder.path() / "empty.bin", empty));
    EXPECT_EQ(empty.fileSize, 0u);
    EXPECT_TRUE(empty.chunks.empty());
}

}  // namespace
