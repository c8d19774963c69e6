#pragma once
// The compressed copies of a release's content: each stored file also as one zstd frame
// (files/<xx>/<md5>.zst), made once from the stored copy and kept only when it saves at least
// kMinSavedBytes and kMinSavedPercent of the file. An updater that reads the list's "zstd"
// member fetches the frame for a whole download; the plain copy stays for every other.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "tools/publish/content_store.h"
#include "tools/publish/failure.h"
#include "tools/publish/manifest_json.h"

namespace publish {

constexpr std::uint64_t kMinSavedBytes = 4096;
constexpr std::uint64_t kMinSavedPercent = 2;
// Levels above this ask the updater for a window larger than it takes.
constexpr int kMaxZstdLevel = 19;

// Makes the compressed copy of stored content at level (1 to kMaxZstdLevel; 0: none) unless
// the tree has it, and describes it in ref for the list (its URL under filesUrl). Content
// that does not shrink enough leaves ref empty, and so does a dry run when the copy is not
// there. bytesWritten grows by what was written.
bool storeCompressedCopy(const std::filesystem::path& tree,
                         const std::filesystem::path& temporaries, const std::string& filesUrl,
                         const StoredContent& content, int level, bool dryRun,
                         std::optional<CompressedRef>& ref, std::uint64_t& bytesWritten,
                         Failure& failure);

// Whether the copy at path decompresses, as the updater decompresses it, to exactly size bytes
// of SHA-256 sha256; why says what is wrong when not.
bool checkCompressedCopy(const std::filesystem::path& path, std::uint64_t size,
                         const std::string& sha256, std::string& why);

}  // namespace publish
