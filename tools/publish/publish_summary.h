#pragma once
// What a publish reports: the changes to the branch's live list and the bytes it stored, as
// text for a person or as one JSON object for a script.

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <cstdint>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "tools/publish/download_estimate.h"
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
    // What an updater holding the previous release (heldRelease) downloads, in all and file
    // by file (download_estimate.h).
    std::uint64_t bytesToDownload = 0;
    std::vector<FileDownload> downloads;
    std::string heldRelease;
};

// "delta from 1.4.1: 210.3 KiB of 12.0 MiB": the way a user holding release held takes.
std::string downloadText(const FileDownload& download, const std::string& held);

// "downloads": one object per file (name, way, from, bytes, size).
void writeDownloadsJson(rapidjson::Writer<rapidjson::StringBuffer>& writer,
                        const std::vector<FileDownload>& downloads, const std::string& held);

void writeJsonSummary(std::ostream& out, const PublishOptions& options, const std::string& id,
                      std::uint64_t version, const Totals& totals, const Changes& changes,
                      bool serversChange, const std::vector<std::string>& warnings, double seconds);

void writeTextSummary(std::ostream& out, const PublishOptions& options, const std::string& id,
                      std::uint64_t version, const Totals& totals, const Changes& changes,
                      bool serversChange, const std::vector<std::string>& servers,
                      const std::filesystem::path& manifest);

}  // namespace publish
