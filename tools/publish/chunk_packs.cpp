/*
 * Compresses a large file chunk by chunk and stores a pack of the results, back to back, with an
 * index of where each one lies. storeChunkPack needs the chunk index and the whole-file compressed
 * copy in the tree before it can make a pack. It reads the content in batches, has compressBatch
 * work on each batch with several threads, and appends the results in file order. Both files are
 * built as temporaries and put in place only when the pack saves enough. storedChunkPack later
 * reads the pack's index back for a list entry.
 */
#include "tools/publish/chunk_packs.h"

#include <unistd.h>
#include <zstd.h>

#include <algorithm>
#include <atomic>
#include <fstream>
#include <system_error>
#include <thread>
#include <vector>

#include "net/chunk_index.h"
#include "net/chunk_pack.h"
#include "net/sha256.h"
#include "tools/publish/compressed_content.h"
#include "tools/publish/published_tree.h"
#include "tools/publish/tree_access.h"
#include "tools/publish/tree_files.h"

namespace publish {
namespace {

namespace fs = std::filesystem;

// Chunks compressed together by the threads, then written in order: at most about this much
// of the file is held at once.
constexpr std::size_t kBatchChunks = 256;

// Each chunk of batch as a frame when that is shorter, else as it is.
void compressBatch(const std::vector<std::string>& plain, int level,
                   std::vector<std::string>& stored, std::vector<unsigned char>& framed) {
    stored.assign(plain.size(), std::string());
    // All slots exist before the threads start, so each thread writes only the elements whose
    // numbers it took, without a lock. Bytes are used because the packed bits of a vector<bool>
    // would be shared between threads.
    framed.assign(plain.size(), 0);
    std::atomic<std::size_t> next{0};
    const auto work = [&] {
        // Each thread needs a context of its own. Without one its chunks are stored plain, which
        // costs size but not correctness.
        ZSTD_CCtx* context = ZSTD_createCCtx();
        for (std::size_t i = next++; i < plain.size(); i = next++) {
            std::string frame(ZSTD_compressBound(plain[i].size()), '\0');
            const std::size_t size =
                context ? ZSTD_compressCCtx(context, frame.data(), frame.size(), plain[i].data(),
                                            plain[i].size(), level)
                        : 0;
            // Only a strictly shorter frame is kept: a 1000-byte chunk whose frame is also 1000
            // bytes is stored as it is.
            if (context && !ZSTD_isError(size) && size < plain[i].size()) {
                frame.resize(size);
                stored[i] = std::move(frame);
                framed[i] = 1;
            } else {
                stored[i] = plain[i];
            }
        }
        ZSTD_freeCCtx(context);
    };
    // hardware_concurrency may answer 0, which becomes 1; 32 becomes 8. The calling thread is one
    // of them, so 8 means 7 helpers.
    const unsigned threads = std::max(1u, std::min(8u, std::thread::hardware_concurrency()));
    std::vector<std::thread> helpers;
    for (unsigned t = 1; t < threads; ++t)
        helpers.emplace_back(work);
    work();
    for (std::thread& helper : helpers)
        helper.join();
}

// The hash and size describe the pack's index, not the pack.
ChunkPackRef refOf(const std::string& filesUrl, const StoredContent& content,
                   const std::string& indexBytes) {
    return ChunkPackRef{filesUrl + "/" + storedChunkPackName(content.md5, content.sha256),
                        filesUrl + "/" + storedChunkPackIndexName(content.md5, content.sha256),
                        net::sha256Hex(indexBytes), indexBytes.size()};
}

}  // namespace

std::optional<net::ChunkPack> storedChunkPack(const fs::path& tree, const ManifestEntry& entry,
                                              const net::ChunkIndex& index) {
    std::string bytes;
    Failure unread;
    net::ChunkPack pack;
    if (!entry.chunkPack ||
        !readTextFile(tree / storedChunkPackIndexName(entry.md5, entry.sha256), bytes, unread) ||
        !net::readChunkPack(bytes, index, pack))
        return std::nullopt;
    return pack;
}

bool storeChunkPack(const fs::path& tree, const fs::path& temporaries, const std::string& filesUrl,
                    const StoredContent& content, int level, bool dryRun,
                    std::optional<ChunkPackRef>& ref, std::uint64_t& bytesWritten,
                    Failure& failure) {
    ref.reset();
    std::string indexBytes;
    net::ChunkIndex index;
    Failure unread;
    // A level of zero or less turns packs off. Content without a valid chunk index is no failure:
    // it just gets no pack.
    if (level <= 0 ||
        !readTextFile(tree / storedChunkIndexName(content.md5, content.sha256), indexBytes,
                      unread) ||
        !net::readChunkIndex(indexBytes, index) || index.fileSize != content.size)
        return true;
    const fs::path packPath = tree / storedChunkPackName(content.md5, content.sha256);
    const fs::path packIndexPath = tree / storedChunkPackIndexName(content.md5, content.sha256);
    std::string packIndex;
    net::ChunkPack pack;
    std::error_code code;
    // Made once: one stored already is used when it is whole and of this content's chunks.
    if (readTextFile(packIndexPath, packIndex, unread) &&
        net::readChunkPack(packIndex, index, pack) &&
        fs::is_regular_file(fs::symlink_status(packPath, code)) &&
        fs::file_size(packPath, code) == pack.packSize) {
        ref = refOf(filesUrl, content, packIndex);
        return true;
    }
    // Only a file that compresses as a whole has chunks worth a frame each.
    if (dryRun || !fs::exists(tree / storedCompressedName(content.md5), code))
        return true;
    std::ifstream input(tree / storedFileName(content.md5), std::ios::binary);
    fs::path temporary;
    const int output = createTemporary(temporaries, temporary, failure);
    if (output < 0)
        return false;
    // The stream opens the temporary by its name, so the descriptor from createTemporary is not
    // written to and can be closed.
    std::ofstream packed(temporary, std::ios::binary | std::ios::trunc);
    close(output);
    // A stored index that was turned down may have been read into pack, and its chunks and size
    // must not carry over.
    pack = {};
    std::vector<std::string> plain, stored;
    std::vector<unsigned char> framed;
    for (std::size_t first = 0; first < index.chunks.size() && input && packed;
         first += kBatchChunks) {
        const std::size_t end = std::min(index.chunks.size(), first + kBatchChunks);
        plain.clear();
        for (std::size_t i = first; i < end; ++i) {
            std::string bytes(index.chunks[i].length, '\0');
            input.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
            plain.push_back(std::move(bytes));
        }
        compressBatch(plain, level, stored, framed);
        for (std::size_t i = 0; i < stored.size(); ++i) {
            // packSize before it grows is the chunk's offset: stored sizes 700, 300 and 500 give
            // offsets 0, 700 and 1000, and a pack of 1500.
            pack.chunks.push_back(
                {pack.packSize, static_cast<std::uint32_t>(stored[i].size()), framed[i] != 0});
            pack.packSize += stored[i].size();
            packed.write(stored[i].data(), static_cast<std::streamsize>(stored[i].size()));
        }
    }
    // Closing flushes the last bytes, so it must come before the test of packed or a late write
    // error would be missed.
    packed.close();
    if (!input || !packed || pack.chunks.size() != index.chunks.size()) {
        unlink(temporary.c_str());
        return failure.set(ExitCode::Io, "cannot make the chunk pack of " +
                                             storedFileName(content.md5) + " in " +
                                             temporary.string());
    }
    // With a saving of 100 on 1000 bytes, a pack of 900 is kept and one of 901 dropped. Adding to
    // packSize, not subtracting from content.size, avoids wrapping below zero.
    const std::uint64_t saving = std::max(kMinSavedBytes, content.size * kMinSavedPercent / 100);
    if (pack.packSize + saving > content.size) {
        unlink(temporary.c_str());
        return true;
    }
    packIndex = net::writeChunkPack(pack);
    fs::path indexTemporary;
    if (!writeTemporaryText(temporaries, packIndex, indexTemporary, failure)) {
        unlink(temporary.c_str());
        return false;
    }
    // The pack before its index: an index in the tree always finds its pack whole.
    if (!putInPlace(temporary, packPath, failure)) {
        // The index's temporary has not been handed to putInPlace yet, so it is removed here.
        unlink(indexTemporary.c_str());
        return false;
    }
    // If this fails, the pack stays without its index. A later call looks for the index first, so
    // it does not take that pack as stored.
    if (!putInPlace(indexTemporary, packIndexPath, failure))
        return false;
    bytesWritten += pack.packSize + packIndex.size();
    ref = refOf(filesUrl, content, packIndex);
    return true;
}

}  // namespace publish
