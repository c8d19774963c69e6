#pragma once
// The tree's content store (files/<first two md5 digits>/<md5>): a release file is read, its
// MD5 and SHA-256 taken while it is copied, and checked against the file on disk once more before
// its copy is put in place (its size, modification time and identity, and when they differ its MD5
// read again). Content already stored is never written again.

#include <cstdint>
#include <filesystem>
#include <set>
#include <string>

#include "tools/publish/failure.h"
#include "tools/publish/progress_line.h"
#include "tools/publish/release_files.h"

namespace publish {

struct StoredContent {
    std::string md5;
    std::string sha256;
    std::uint64_t size = 0;
    bool added = false;  // written by this run (or, in a dry run, would be)
};

class ContentStore {
public:
    // tree: the published tree; temporaries: a folder of the same file system that no server
    // serves.
    ContentStore(std::filesystem::path tree, std::filesystem::path temporaries);

    // Learns the sizes of the stored content (a file whose size no stored file has is copied
    // at once, without a first reading to find its MD5).
    void scan();

    // Stores the content of file, or finds it stored. dryRun: reads only. Reports bytes read
    // to progress. ExitCode::Changed when the file changed while it was read.
    bool store(const ReleaseFile& file, bool dryRun, ProgressLine& progress, StoredContent& result,
               Failure& failure);

    std::uint64_t bytesWritten() const { return bytesWritten_; }

private:
    bool contains(const std::string& md5, std::uint64_t size) const;

    std::filesystem::path tree_;
    std::filesystem::path temporaries_;
    std::set<std::uint64_t> storedSizes_;
    std::uint64_t bytesWritten_ = 0;
};

}  // namespace publish
