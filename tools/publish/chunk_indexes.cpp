/*
 * Writes two files derived from stored content beside it in the tree and describes each by URL,
 * SHA-256 and size. Both store functions take the same path: reuse a valid stored file, stop on a
 * dry run, else build the bytes, write them to a temporary and put that in place. storeChunkIndex
 * must come first, because storeBlockSums reads the index back from the tree to learn where the
 * chunks lie. A true result with ref empty means there is nothing to list.
 */
#include "tools/publish/chunk_indexes.h"

#include <unistd.h>

#include <fstream>
#include <system_error>
#include <vector>

#include "net/block_sums.h"
#include "net/chunk_index.h"
#include "net/chunker.h"
#include "net/file_chunks.h"
#include "net/sha256.h"
#include "tools/publish/published_tree.h"
#include "tools/publish/tree_access.h"
#include "tools/publish/tree_files.h"

namespace publish {
namespace fs = std::filesystem;

bool storeChunkIndex(const fs::path& tree, const fs::path& temporaries, const std::string& filesUrl,
                     const StoredContent& content, bool dryRun, std::optional<ChunkIndexRef>& ref,
                     Failure& failure) {
    // Cleared first, so an early return cannot leave a reference from an earlier call.
    ref.reset();
    if (content.size < net::kChunkedFileMinSize)
        return true;
    const std::string name = storedChunkIndexName(content.md5, content.sha256);
    const fs::path stored = tree / name;
    std::string bytes;
    std::error_code code;
    net::ChunkIndex index;
    // One stored already is used only when it is whole and of this content.
    Failure unreadable;
    // symlink_status does not follow links, so a symbolic link under this name does not count as
    // stored. A failed check is not reported either: it only leads on to making the index.
    if (fs::is_regular_file(fs::symlink_status(stored, code)) &&
        readTextFile(stored, bytes, unreadable) && net::readChunkIndex(bytes, index) &&
        index.fileSize == content.size) {
        ref = ChunkIndexRef{filesUrl + "/" + name, net::sha256Hex(bytes), bytes.size()};
        return true;
    }
    if (dryRun)
        return true;
    const fs::path contentPath = tree / storedFileName(content.md5);
    // The size is compared again because the index must describe exactly the content listed, not a
    // copy that is shorter or longer on disk.
    if (!net::chunkFile(contentPath, index) || index.fileSize != content.size)
        return failure.set(ExitCode::Io,
                           "cannot read " + contentPath.string() + " to index its chunks");
    bytes = net::writeChunkIndex(index);
    fs::path temporary;
    if (!writeTemporaryText(temporaries, bytes, temporary, failure) ||
        !putInPlace(temporary, stored, failure))
        return false;
    // The hash and size are those of the index's own bytes, not of the content it describes.
    ref = ChunkIndexRef{filesUrl + "/" + name, net::sha256Hex(bytes), bytes.size()};
    return true;
}

namespace {

// The block sums of content cut as index says, read from its stored copy.
bool makeBlockSums(const fs::path& contentPath, const net::ChunkIndex& index, std::string& out) {
    std::ifstream file(contentPath, std::ios::binary);
    if (!file)
        return false;
    // This replaces what the caller's buffer held, which may be the index just read or a stored
    // file that was turned down.
    out = net::blockSumsHeader();
    out.reserve(static_cast<std::size_t>(net::blockSumsSize(net::blockLayout(index))));
    std::vector<char> chunk(net::kMaxChunk);
    for (const net::FileChunk& c : index.chunks) {
        // Chunks are read one after another without seeking, so the index must list them in file
        // order without gaps. If 600 bytes remain for a chunk of 1000, gcount gives 600 and the
        // sums are given up.
        file.read(chunk.data(), c.length);
        if (static_cast<std::uint64_t>(file.gcount()) != c.length)
            return false;
        net::appendBlockSums(reinterpret_cast<const unsigned char*>(chunk.data()), c.length, out);
    }
    return true;
}

}  // namespace

bool storeBlockSums(const fs::path& tree, const fs::path& temporaries, const std::string& filesUrl,
                    const StoredContent& content, bool dryRun, std::optional<ChunkIndexRef>& ref,
                    Failure& failure) {
    ref.reset();
    if (content.size < net::kChunkedFileMinSize)
        return true;
    std::string bytes;
    net::ChunkIndex index;
    Failure unreadable;
    if (!readTextFile(tree / storedChunkIndexName(content.md5, content.sha256), bytes,
                      unreadable) ||
        !net::readChunkIndex(bytes, index) || index.fileSize != content.size)
        return true;  // no index (a dry run's), no sums
    const std::string name = storedBlockSumsName(content.md5, content.sha256);
    const fs::path stored = tree / name;
    // The index alone fixes the size, so a stored file can be checked against it without reading
    // the content.
    const std::uint64_t size = net::blockSumsSize(net::blockLayout(index));
    std::error_code code;
    // One stored already is used when it is of the size the index gives and of this format.
    if (fs::is_regular_file(fs::symlink_status(stored, code)) &&
        readTextFile(stored, bytes, unreadable) && bytes.size() == size &&
        bytes.compare(0, net::kBlockSumsHeaderBytes, net::blockSumsHeader()) == 0) {
        ref = ChunkIndexRef{filesUrl + "/" + name, net::sha256Hex(bytes), bytes.size()};
        return true;
    }
    if (dryRun)
        return true;
    const fs::path contentPath = tree / storedFileName(content.md5);
    if (!makeBlockSums(contentPath, index, bytes))
        return failure.set(ExitCode::Io,
                           "cannot read " + contentPath.string() + " to sum its blocks");
    fs::path temporary;
    if (!writeTemporaryText(temporaries, bytes, temporary, failure) ||
        !putInPlace(temporary, stored, failure))
        return false;
    ref = ChunkIndexRef{filesUrl + "/" + name, net::sha256Hex(bytes), bytes.size()};
    return true;
}

}  // namespace publish
