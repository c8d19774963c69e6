#include "net/block_sums.h"

#include <algorithm>
#include <cstring>

#include "net/little_endian.h"
#include "net/sha256.h"

namespace net {
namespace {

void put32(std::string& out, std::uint32_t value) {
    putLittleEndian(out, value, 4);
}

}  // namespace

void RollingSum::reset(const unsigned char* data, std::size_t size) {
    a_ = b_ = 0;
    size_ = static_cast<std::uint16_t>(size);
    for (std::size_t i = 0; i < size; ++i) {
        a_ = static_cast<std::uint16_t>(a_ + data[i]);
        b_ = static_cast<std::uint16_t>(b_ + a_);
    }
}

std::uint32_t weakSum(const unsigned char* data, std::size_t size) {
    RollingSum sum;
    sum.reset(data, size);
    return sum.value();
}

StrongSum strongSum(const unsigned char* data, std::size_t size) {
    Sha256 sha256;
    sha256.update(data, size);
    const std::array<unsigned char, 32> digest = sha256.finish();
    StrongSum strong;
    std::copy_n(digest.begin(), strong.size(), strong.begin());
    return strong;
}

std::vector<std::uint64_t> blockLayout(const ChunkIndex& index) {
    std::vector<std::uint64_t> layout;
    layout.reserve(index.chunks.size() + 1);
    std::uint64_t blocks = 0;
    for (const FileChunk& chunk : index.chunks) {
        layout.push_back(blocks);
        blocks += blocksOf(chunk.length);
    }
    layout.push_back(blocks);
    return layout;
}

std::uint64_t blockSumsSize(const std::vector<std::uint64_t>& layout) {
    return kBlockSumsHeaderBytes + kBlockRecordBytes * layout.back();
}

std::string blockSumsHeader() {
    std::string out("BWBS", 4);
    put32(out, kBlockSumsVersion);
    put32(out, kSumBlockBytes);
    put32(out, static_cast<std::uint32_t>(kBlockRecordBytes));
    return out;
}

void appendBlockSums(const unsigned char* data, std::size_t size, std::string& out) {
    Sha256 sha256;
    for (std::size_t at = 0; at < size; at += kSumBlockBytes) {
        const std::size_t length = std::min<std::size_t>(kSumBlockBytes, size - at);
        put32(out, weakSum(data + at, length));
        sha256.update(data + at, length);
        const std::array<unsigned char, 32> digest = sha256.finish();
        out.append(reinterpret_cast<const char*>(digest.data()), kStrongSumBytes);
    }
}

bool readBlockSums(std::string_view bytes, std::size_t count, std::vector<BlockSum>& sums) {
    if (bytes.size() / kBlockRecordBytes != count || bytes.size() % kBlockRecordBytes != 0)
        return false;
    sums.resize(count);
    for (std::size_t i = 0; i < count; ++i) {
        const auto* record =
            reinterpret_cast<const unsigned char*>(bytes.data()) + i * kBlockRecordBytes;
        sums[i].weak = record[0] | (std::uint32_t{record[1]} << 8) |
                       (std::uint32_t{record[2]} << 16) | (std::uint32_t{record[3]} << 24);
        std::memcpy(sums[i].strong.data(), record + 4, kStrongSumBytes);
    }
    return true;
}

}  // namespace net
