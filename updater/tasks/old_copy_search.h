#pragma once
// The search of a patch's old copy: which chunks of the new file it holds, and where. Each
// chunk of the new file is first looked for at its own place (most of a file usually stays
// where it was); what did not stay in place is cut by the chunker, to find what moved. A span
// of which nothing stayed in place is cut in windows until one finds a chunk of the new file.
//
// Threads: the old copy is searched in spans, each cut once by whichever thread takes it, any
// two at the same time. collect() runs once, after every span is cut and before any lookup;
// lookups are then read-only, from any thread. The search reads only the old copy, and writes
// nothing.

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "net/chunk_index.h"
#include "platform/installed_file.h"

namespace updater::tasks {

class OldCopySearch {
public:
    // A stretch of the old copy.
    struct Place {
        std::uint64_t offset = 0;
        std::uint32_t length = 0;
    };

    // wanted must outlive the search (both belong to one patch).
    OldCopySearch(std::string filename, std::filesystem::path oldCopy,
                  const net::ChunkIndex& wanted);

    std::size_t spans() const { return spans_.size(); }
    // The old copy's size when the search began.
    std::uint64_t oldSize() const { return oldSize_; }

    // Searches one span; false, logged, when the old copy cannot be read.
    bool cutSpan(std::size_t span);

    // Gathers what the spans found.
    void collect();
    // Bytes of the new file that the old copy holds, once collected.
    std::uint64_t heldBytes() const { return heldBytes_; }

    bool isHeld(std::size_t chunk) const;
    // Where the old copy holds the chunk: at its own place, or where the cut found it.
    bool heldAt(std::size_t chunk, Place& place) const;

    // Opens the old copy for reading, and reads length bytes of it at offset; false, logged,
    // when it cannot (a link, a FIFO or a device in its place is never read).
    bool openOld(platform::InstalledFileReader& old) const;
    bool readOld(platform::InstalledFileReader& old, std::uint64_t offset, std::uint64_t length,
                 std::string& bytes) const;

private:
    bool cutGap(platform::InstalledFileReader& old, std::uint64_t from, std::uint64_t to,
                bool leadIn, std::vector<net::FileChunk>& found);
    bool probeGap(platform::InstalledFileReader& old, std::uint64_t from, std::uint64_t to,
                  bool leadIn, std::vector<net::FileChunk>& found);

    const std::string filename_;
    const std::filesystem::path oldCopy_;
    const net::ChunkIndex& wanted_;
    std::uint64_t oldSize_ = 0;  // when the search was made

    // Each span's chunks, written by the thread that cut it, read by collect().
    std::vector<std::vector<net::FileChunk>> spans_;
    // Per chunk of the new file: the old copy holds it at its own place. Each written by the
    // thread that cut its span.
    std::vector<unsigned char> inPlace_;
    std::map<std::array<unsigned char, 32>, Place> held_;  // by collect()
    std::uint64_t heldBytes_ = 0;                          // by collect()
    std::vector<bool> wantedLengths_;  // by length: some chunk of the new file has it
    std::vector<std::array<unsigned char, 32>> wantedDigests_;  // of its chunks, sorted
};

}  // namespace updater::tasks
