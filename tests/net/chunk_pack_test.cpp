// The chunk pack's index as a mirror could serve it, and a pack's range through its sink.

#include "net/chunk_pack.h"

#include <gtest/gtest.h>
#include <zstd.h>

#include <functional>
#include <string>
#include <vector>

#include "net/chunk_pack_sink.h"

namespace {

// Keeps what it is given and the answer it was begun with.
class Collect final : public ResponseSink {
public:
    // Any status and range is accepted and kept, so when a response is refused in these tests, the
    // refusal comes from the ChunkPackSink in front and not from here.
    bool begin(long code, const std::string& range) override {
        status = code;
        contentRange = range;
        return true;
    }
    bool write(const char* data, std::size_t size) override {
        bytes.append(data, size);
        return true;
    }
    long status = 0;
    std::string contentRange;
    std::string bytes;
};

// The buffer starts at zstd's worst-case size, so the one call has room for its output, and is
// then cut to the size returned. Each call makes a whole frame that decodes without any other.
std::string frame(const std::string& content) {
    std::string out(ZSTD_compressBound(content.size()), '\0');
    out.resize(ZSTD_compress(out.data(), out.size(), content.data(), content.size(), 3));
    return out;
}

// Three chunks of a 3000-byte file: the first and last compressed, the middle as it is.
struct Fixture {
    Fixture() {
        std::string middle;  // does not shrink: stored as it is
        for (int i = 0; i < 1000; ++i)
            middle += static_cast<char>(i * 131 % 251);
        const std::string plain[] = {std::string(1000, 'a'), middle, std::string(1000, 'c')};
        std::uint64_t offset = 0;
        for (int i = 0; i < 3; ++i) {
            file += plain[i];
            net::FileChunk chunk;
            chunk.offset = offset;
            chunk.length = 1000;
            offset += 1000;
            index.chunks.push_back(chunk);
            // The middle chunk goes into the pack raw, so its stored length equals its own 1000
            // bytes; the two others become frames far shorter than that.
            const std::string stored = i == 1 ? plain[i] : frame(plain[i]);
            // The chunk's place in the pack is the pack's size so far, so this has to come before
            // its bytes are appended below.
            pack.chunks.push_back(
                {packBytes.size(), static_cast<std::uint32_t>(stored.size()), i != 1});
            packBytes += stored;
        }
        index.fileSize = file.size();
        pack.packSize = packBytes.size();
    }
    net::ChunkIndex index;
    net::ChunkPack pack;
    std::string file;
    std::string packBytes;
};

// Each case edits a copy of a good pack, writes it out and reads it back against the unedited file
// index, so the refusal expected here is the reader's.
TEST(ChunkPack, ReadsOnlyAnIndexOfItsChunks) {
    const Fixture f;
    const struct {
        const char* name;
        std::function<void(net::ChunkPack&)> edit;
        bool valid;
    } cases[] = {
        {"as written", [](net::ChunkPack&) {}, true},
        {"a chunk more", [](net::ChunkPack& p) { p.chunks.push_back(p.chunks.back()); }, false},
        {"stored as it is, of another length",
         [](net::ChunkPack& p) {
             // The pack size shrinks by the same byte, so it still equals the sum of the stored
             // lengths. What is left to refuse is a raw chunk of 999 bytes where the file index
             // says 1000.
             p.chunks[1].storedLength = 999;
             p.packSize -= 1;
         },
         false},
        {"a frame as long as its chunk",
         [](net::ChunkPack& p) {
             // The pack size takes the difference first, while the old stored length can still be
             // read; the total then agrees with the lengths and does not cause the refusal.
             p.packSize += 1000 - p.chunks[0].storedLength;
             p.chunks[0].storedLength = 1000;
         },
         false},
        {"an empty frame",
         [](net::ChunkPack& p) {
             p.packSize -= p.chunks[0].storedLength;
             p.chunks[0].storedLength = 0;
         },
         false},
        {"another pack size", [](net::ChunkPack& p) { p.packSize += 1; }, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        net::ChunkPack edited = f.pack;
        c.edit(edited);
        net::ChunkPack read;
        EXPECT_EQ(net::readChunkPack(net::writeChunkPack(edited), f.index, read), c.valid);
        if (c.valid) {
            ASSERT_EQ(read.chunks.size(), 3u);
            EXPECT_EQ(read.chunks[2].offset, f.pack.chunks[2].offset);
            EXPECT_TRUE(read.chunks[0].compressed);
            EXPECT_FALSE(read.chunks[1].compressed);
        }
    }
    // The remaining edits are made on the written bytes: an index cut by one byte, and a kind of
    // 2, which the struct's compressed flag has no way to express.
    const std::string bytes = net::writeChunkPack(f.pack);
    net::ChunkPack read;
    EXPECT_FALSE(net::readChunkPack(bytes.substr(0, bytes.size() - 1), f.index, read));
    std::string kind = bytes;
    kind[20 + 4] = 2;  // the first chunk's kind
    EXPECT_FALSE(net::readChunkPack(kind, f.index, read));
}

// Both ends are inclusive, as in a Content-Range header: rangeOf(1000, 2999, 3000) stands for 2000
// bytes.
std::string rangeOf(std::uint64_t first, std::uint64_t last, std::uint64_t total) {
    return "bytes " + std::to_string(first) + "-" + std::to_string(last) + "/" +
           std::to_string(total);
}

// Chunks 1 and 2 (file bytes 1000-2999) from their place in the pack.
TEST(ChunkPackSink, HandsOnTheFilesBytesOfAPacksRange) {
    const Fixture f;
    const std::uint64_t from = f.pack.chunks[1].offset, to = f.pack.packSize - 1;
    const std::string body = f.packBytes.substr(from);
    // Plays a response into a new sink for chunks 1 and 2, stopping at the first refusal. The two
    // lists run in the same order: where each chunk lies in the file, and where in the pack.
    const auto feed = [&](long status, const std::string& range, const std::string& bytes,
                          Collect& next, bool& ignored) {
        net::ChunkPackSink sink(next, {f.index.chunks[1], f.index.chunks[2]},
                                {f.pack.chunks[1], f.pack.chunks[2]}, f.file.size(),
                                f.pack.packSize);
        bool ok = sink.begin(status, range);
        // Pieces of 7 bytes do not line up with the chunks: 142 of them make 994 bytes, so the
        // next one holds the last 6 bytes of the raw chunk and the first byte of the frame after
        // it.
        for (std::size_t at = 0; ok && at < bytes.size(); at += 7)
            ok = sink.write(bytes.data() + at, std::min<std::size_t>(7, bytes.size() - at));
        ignored = sink.rangeIgnored();
        return ok;
    };
    bool ignored = false;
    Collect taken;
    ASSERT_TRUE(feed(206, rangeOf(from, to, f.pack.packSize), body, taken, ignored));
    EXPECT_EQ(taken.status, 206);
    // The next sink hears the range in the file's terms, not the pack's: its two chunks are bytes
    // 1000-2999 of 3000.
    EXPECT_EQ(taken.contentRange, rangeOf(1000, 2999, 3000));
    EXPECT_EQ(taken.bytes, f.file.substr(1000));

    // The raw chunk is whole and the frame after it is well formed, but it decodes to 999 bytes
    // where the index lists 1000.
    std::string shortFrame =
        f.packBytes.substr(from, f.pack.chunks[1].storedLength) + frame(std::string(999, 'c'));
    const struct {
        const char* name;
        long status;
        std::string range;
        std::string body;
        bool rangeIgnored;
    } refused[] = {
        {"the whole pack", 200, "", f.packBytes, true},
        {"another range", 206, rangeOf(from, to - 1, f.pack.packSize), body, false},
        {"bytes past the last chunk", 206, rangeOf(from, to, f.pack.packSize), body + "x", false},
        {"a frame a byte short of its chunk", 206,
         rangeOf(from, from + shortFrame.size() - 1, f.pack.packSize), shortFrame, false},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.name);
        Collect next;
        EXPECT_FALSE(feed(c.status, c.range, c.body, next, ignored));
        EXPECT_EQ(ignored, c.rangeIgnored);
        // Some bytes may already have been handed on when the refusal comes, as with the extra
        // byte at the very end, but never more than the 2000 of the two chunks.
        EXPECT_LE(next.bytes.size(), 2000u);
    }
}

}  // namespace
