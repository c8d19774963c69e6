#pragma once
// What a publish reports: the changes to the branch's live list and the bytes it stored, as
// text for a person or as one JSON object for a script.

#include <cstdint>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "tools/publish/manifest_json.h"
#include "tools/publish/publish_options.h"

namespace publish {

struct Changes {
    std::vector<std::string> added, changed, removed;  // file names
};

// The entries of after that before lacks or holds otherwise, and those before has alone.
Changes compareLists(const std::vector<ManifestEntry>& before,
                     const std::vector<ManifestEntry>& after);

struct Totals {
    std::uint64_t files = 0, bytes = 0, bytesNew = 0, bytesReused = 0, bytesWritten = 0;
    // What an updater holding the previous release downloads (download_estimate.h).
    std::uint64_t bytesToDownload = 0;
};

void writeJsonSummary(std::ostream& out, const PublishOptions& options, const std::string& id,
                      std::uint64_t version, const Totals& totals, const Changes& changes,
                      bool serversChange, const std::vector<std::string>& warnings, double seconds);

void writeTextSummary(std::ostream& out, const PublishOptions& options, const std::string& id,
                      std::uint64_t version, const Totals& totals, const Changes& changes,
                      bool serversChange, const std::vector<std::string>& servers,
                      const std::filesystem::path& manifest);

}  // namespace publish
