/*
 * Gives one large stored file a chunk index and fills in the reference the list carries. It reuses
 * a good index, or builds one from the stored copy, writes it to a temporary and moves it into
 * place. The content must therefore be stored before this is called.
 */
#include "tools/publish/chunk_indexes.h"

#include <unistd.h>

#include <system_error>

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
    // symlink_status() does not follow links, so a link under this name is not taken for an index.
    // A failed test is no error: the index is made anew.
    if (fs::is_regular_file(fs::symlink_status(stored, code)) &&
        readTextFile(stored, bytes, unreadable) && net::readChunkIndex(bytes, index) &&
        index.fileSize == content.size) {
        ref = ChunkIndexRef{filesUrl + "/" + name, net::sha256Hex(bytes), bytes.size()};
        return true;
    }
    if (dryRun)
        return true;
    const fs::path contentPath = tree / storedFileName(content.md5);
    // A size that differs from the content's means the stored copy is not what the list describes.
    if (!net::chunkFile(contentPath, index) || index.fileSize != content.size)
        return failure.set(ExitCode::Io,
                           "cannot read " + contentPath.string() + " to index its chunks");
    bytes = net::writeChunkIndex(index);
    fs::path temporary;
    if (!writeTemporaryText(temporaries, bytes, temporary, failure))
        return false;
    if (!putInPlace(temporary, stored, failure)) {
        unlink(temporary.c_str());
        return false;
    }
    ref = ChunkIndexRef{filesUrl + "/" + name, net::sha256Hex(bytes), bytes.size()};
    return true;
}

}  // namespace publish
