/*
 * Compares two file lists of a branch and reports the outcome of a publish, either as readable
 * text or as one line of JSON. compareLists sorts file names into added, changed and removed, and
 * both summary writers take that result along with the byte counts in Totals. The per-file
 * download estimates go through downloadText in the text of a dry run and through
 * writeDownloadsJson in the JSON. Nothing here touches the tree; output goes only to the stream
 * passed in.
 */
#include "tools/publish/publish_summary.h"

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <map>

#include "tools/publish/progress_line.h"

namespace publish {

// Matches entries by filename, so a renamed file shows as one removal and one addition. The added
// and changed names keep the order of after, while the removed ones come out sorted because they
// are read from the map.
Changes compareLists(const std::vector<ManifestEntry>& before,
                     const std::vector<ManifestEntry>& after) {
    // Holds pointers into before, which stays unmodified for the whole call. If a name occurs
    // twice in before, the later entry is the one compared.
    std::map<std::string, const ManifestEntry*> old;
    for (const ManifestEntry& entry : before)
        old[entry.filename] = &entry;
    Changes changes;
    for (const ManifestEntry& entry : after) {
        const auto found = old.find(entry.filename);
        if (found == old.end()) {
            changes.added.push_back(entry.filename);
            continue;
        }
        const ManifestEntry& was = *found->second;
        // These five fields decide whether a file counts as changed. A file with the same MD5 is
        // still listed when only its url or one of its flags differs, so changed does not imply
        // new content.
        if (was.md5 != entry.md5 || was.accessMode != entry.accessMode ||
            was.mayBeModified != entry.mayBeModified ||
            was.shouldBeRemoved != entry.shouldBeRemoved || was.url != entry.url)
            changes.changed.push_back(entry.filename);
        // Erasing each matched name, changed or not, is what leaves only the removed files in the
        // map for the loop below.
        old.erase(found);
    }
    for (const auto& [name, entry] : old)
        changes.removed.push_back(name);
    return changes;
}

// The source release and the "of" size appear only when less than the whole file is fetched; a
// whole download has just its own byte count. An empty held leaves out the "from" part.
std::string downloadText(const FileDownload& download, const std::string& held) {
    std::string text = downloadWayText(download.way);
    if (download.way != DownloadWay::kWhole && !held.empty())
        text += " from " + held;
    text += ": " + byteText(download.bytes);
    if (download.way != DownloadWay::kWhole)
        text += " of " + byteText(download.size);
    // Each further delta is meant for holders of a different release, so its size is appended as
    // an alternative and not added to download.bytes.
    for (const auto& [release, bytes] : download.otherDeltas)
        text += "; holders of " + release + ": delta " + byteText(bytes);
    return text;
}

void writeDownloadsJson(rapidjson::Writer<rapidjson::StringBuffer>& writer,
                        const std::vector<FileDownload>& downloads, const std::string& held) {
    writer.Key("downloads");
    writer.StartArray();
    for (const FileDownload& download : downloads) {
        writer.StartObject();
        writer.Key("name");
        writer.String(download.name.c_str(),
                      static_cast<rapidjson::SizeType>(download.name.size()));
        writer.Key("way");
        writer.String(download.way == DownloadWay::kDelta        ? "delta"
                      : download.way == DownloadWay::kChunkPatch ? "chunk_patch"
                                                                 : "whole");
        // A script must treat "from" as optional, since it is missing for a whole download. For
        // the other two ways it is written even when held is empty.
        if (download.way != DownloadWay::kWhole) {
            writer.Key("from");
            writer.String(held.c_str(), static_cast<rapidjson::SizeType>(held.size()));
        }
        writer.Key("bytes");
        writer.Uint64(download.bytes);
        writer.Key("size");
        writer.Uint64(download.size);
        writer.EndObject();
    }
    writer.EndArray();
}

void writeJsonSummary(std::ostream& out, const PublishOptions& options, const std::string& id,
                      std::uint64_t version, const Totals& totals, const Changes& changes,
                      bool serversChange, const std::vector<std::string>& warnings,
                      double seconds) {
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    // Passing the length spares a strlen and keeps a name intact even if it contains a NUL
    // character. An empty vector still gives an empty array, so the key is present in each
    // summary.
    const auto list = [&](const char* name, const std::vector<std::string>& names) {
        writer.Key(name);
        writer.StartArray();
        for (const std::string& item : names)
            writer.String(item.c_str(), static_cast<rapidjson::SizeType>(item.size()));
        writer.EndArray();
    };
    writer.StartObject();
    writer.Key("command");
    writer.String("publish");
    writer.Key("dry_run");
    writer.Bool(options.dryRun);
    writer.Key("branch");
    writer.String(options.branch.c_str(), static_cast<rapidjson::SizeType>(options.branch.size()));
    writer.Key("release_id");
    writer.String(id.c_str(), static_cast<rapidjson::SizeType>(id.size()));
    writer.Key("version");
    writer.Uint64(version);
    writer.Key("files");
    writer.Uint64(totals.files);
    writer.Key("bytes");
    writer.Uint64(totals.bytes);
    writer.Key("bytes_new");
    writer.Uint64(totals.bytesNew);
    writer.Key("bytes_reused");
    writer.Uint64(totals.bytesReused);
    writer.Key("bytes_written");
    writer.Uint64(totals.bytesWritten);
    writer.Key("bytes_to_download");
    writer.Uint64(totals.bytesToDownload);
    writeDownloadsJson(writer, totals.downloads, totals.heldRelease);
    list("added", changes.added);
    list("changed", changes.changed);
    list("removed", changes.removed);
    writer.Key("servers_changed");
    writer.Bool(serversChange);
    list("warnings", warnings);
    writer.Key("duration_seconds");
    // The value must be finite: with its default flags RapidJSON's Writer refuses NaN and
    // infinity, which would leave this key without a value.
    writer.Double(seconds);
    writer.EndObject();
    out << buffer.GetString() << "\n";
}

void writeTextSummary(std::ostream& out, const PublishOptions& options, const std::string& id,
                      std::uint64_t version, const Totals& totals, const Changes& changes,
                      bool serversChange, const std::vector<std::string>& servers,
                      const std::filesystem::path& manifest) {
    // A dry run gives the full plan and returns early, so the "published" line below is reached
    // only by a real run. servers is used only in this branch and manifest only after it.
    if (options.dryRun) {
        out << "dry run: branch " << options.branch << ", release " << id << ", list version "
            << version << "\n";
        // Indexes the estimates by name so that each listed file can find its own; the pointers
        // refer to totals.downloads.
        std::map<std::string, const FileDownload*> ways;
        for (const FileDownload& download : totals.downloads)
            ways[download.name] = &download;
        // A file without an estimate gets an empty suffix and is still listed by name alone.
        const auto way = [&](const std::string& name) {
            const auto found = ways.find(name);
            return found == ways.end()
                       ? std::string()
                       : " (" + downloadText(*found->second, totals.heldRelease) + ")";
        };
        for (const std::string& name : changes.added)
            out << "  add     " << name << way(name) << "\n";
        for (const std::string& name : changes.changed)
            out << "  change  " << name << way(name) << "\n";
        for (const std::string& name : changes.removed)
            out << "  remove  " << name << "\n";
        // The two amounts measure different things: bytesNew is what the tree would have to store,
        // bytesToDownload what a user of the previous release would fetch. Deltas can make the
        // second much smaller than the first.
        out << changes.added.size() << " to add, " << changes.changed.size() << " to change, "
            << changes.removed.size() << " to remove; " << byteText(totals.bytesNew)
            << " of new content to store\n"
            << "a user of the previous release downloads " << byteText(totals.bytesToDownload)
            << " (by deltas or chunks where the tree has them)\n";
        if (serversChange) {
            out << "the server list would become:";
            for (const std::string& server : servers)
                out << " " << server;
            out << "\n";
        } else {
            out << "the server list stays as it is\n";
        }
        return;
    }
    out << "published branch " << options.branch << ", release " << id << ", list version "
        << version << " (" << totals.files << " files, " << byteText(totals.bytes) << "; "
        << byteText(totals.bytesWritten) << " written, " << byteText(totals.bytesReused)
        << " already stored) to " << manifest.string() << "\n";
    if (serversChange)
        out << "server list written\n";
}

}  // namespace publish
