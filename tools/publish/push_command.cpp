// push: copies a published tree to mirrors through rclone, layer by layer (push_layers.h),
// each layer checked on the mirror before the next is uploaded. A mirror that fails keeps
// the lists it had; a push repeated later uploads only what the mirror lacks.

#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <chrono>
#include <map>

#include "tools/publish/progress_line.h"
#include "tools/publish/published_tree.h"
#include "tools/publish/publisher.h"
#include "tools/publish/push_layers.h"
#include "tools/publish/rclone.h"
#include "tools/publish/tree_access.h"
#include "tools/publish/tree_files.h"
#include "tools/publish/tree_lock.h"

namespace publish {

namespace fs = std::filesystem;

namespace {

using JsonWriter = rapidjson::Writer<rapidjson::StringBuffer>;

struct RemoteFile {
    std::uint64_t size = 0;
    std::string md5;  // empty when the mirror gives none
};

struct MirrorResult {
    std::string remote;
    bool ok = false;
    std::uint64_t uploaded = 0, bytesUploaded = 0, present = 0;
    std::string error;
};

// "remote:path" + "/" + name, or a local folder's.
std::string remotePath(const std::string& remote, const std::string& name = {}) {
    if (name.empty())
        return remote;
    if (!remote.empty() && (remote.back() == '/' || remote.back() == ':'))
        return remote + name;
    return remote + "/" + name;
}

// The last lines of rclone's standard error: the reason of a failure.
std::string rcloneReason(const RcloneRun& run) {
    if (!run.started)
        return "rclone could not be started (scripts/install-deps installs it)";
    std::string text = run.errors;
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
        text.pop_back();
    std::size_t from = text.size();
    for (int lines = 0; lines < 3 && from != std::string::npos && from > 0; ++lines)
        from = text.rfind('\n', from - 1);
    text = from == std::string::npos ? text : text.substr(from + 1);
    for (char& c : text)
        if (c == '\n')
            c = ' ';
    return text.empty() ? "rclone exited with status " + std::to_string(run.status) : text;
}

// What the mirror holds under folder (files only), with MD5 when asked and the mirror has it.
// A folder the mirror lacks holds nothing.
bool listRemote(const std::string& remote, const std::string& folder, bool hashes,
                const std::string& filesFrom, std::map<std::string, RemoteFile>& files,
                std::string& error) {
    std::vector<std::string> arguments = {"lsjson", "-R", "--files-only", "--no-mimetype",
                                          "--no-modtime"};
    if (hashes)
        arguments.insert(arguments.end(), {"--hash", "--hash-type", "MD5"});
    // --no-traverse: each named file is looked up by its name (a listing filtered by the
    // names finds nothing on some object stores).
    if (!filesFrom.empty())
        arguments.insert(arguments.end(), {"--files-from-raw", filesFrom, "--no-traverse"});
    arguments.push_back(remotePath(remote, folder));
    const RcloneRun run = runRclone(arguments);
    if (run.started && run.status == 3)  // rclone: directory not found
        return true;
    if (!run.started || run.status != 0) {
        error = rcloneReason(run);
        return false;
    }
    rapidjson::Document document;
    document.Parse(run.output.data(), run.output.size());
    if (document.HasParseError() || !document.IsArray()) {
        error = "rclone lsjson gave no list";
        return false;
    }
    for (const rapidjson::Value& item : document.GetArray()) {
        if (!item.IsObject() || !item.HasMember("Path") || !item["Path"].IsString() ||
            !item.HasMember("Size") || !item["Size"].IsInt64())
            continue;
        RemoteFile file;
        file.size = static_cast<std::uint64_t>(item["Size"].GetInt64());
        if (item.HasMember("Hashes") && item["Hashes"].IsObject() &&
            item["Hashes"].HasMember("md5") && item["Hashes"]["md5"].IsString())
            file.md5 = item["Hashes"]["md5"].GetString();
        const std::string path = item["Path"].GetString();
        files[folder.empty() ? path : folder + "/" + path] = file;
    }
    return true;
}

bool sameFile(const PushFile& local, const RemoteFile& remote) {
    return local.size == remote.size && (remote.md5.empty() || remote.md5 == local.md5);
}

// Writes names, one a line, to a file of the tree's work folder for --files-from-raw.
bool writeNameList(const fs::path& tree, const std::vector<const PushFile*>& files, fs::path& path,
                   Failure& failure) {
    std::string text;
    for (const PushFile* file : files)
        text += file->name + "\n";
    return writeTemporaryText(temporaryFolder(tree), text, path, failure);
}

struct TemporaryFile {
    fs::path path;
    ~TemporaryFile() {
        std::error_code ignored;
        if (!path.empty())
            fs::remove(path, ignored);
    }
};

// Where a push stages the files that replace others on a mirror: the work folder, which no
// configuration this tool writes serves.
constexpr const char* kStaging = ".publish/push";

// Uploads the files of layer the mirror lacks (or holds otherwise), then reads them back
// from the mirror and compares size and MD5 (where the mirror has hashes). Content has new
// names only; the other layers replace files readers fetch, so they are uploaded beside and
// then moved over their names (a rename on a folder, a copy on an object store): a reader
// never gets a part of one (several of rclone's backends write a file in place).
bool pushLayer(const fs::path& tree, const fs::path& held, const std::string& remote,
               const PushLayer& layer, bool staged, bool dryRun,
               const std::map<std::string, RemoteFile>& before, MirrorResult& result,
               Failure& failure) {
    std::vector<const PushFile*> missing;
    for (const PushFile& file : layer.files) {
        const auto found = before.find(file.name);
        if (found != before.end() && sameFile(file, found->second))
            ++result.present;
        else
            missing.push_back(&file);
    }
    if (dryRun) {  // what would be uploaded
        for (const PushFile* file : missing) {
            ++result.uploaded;
            result.bytesUploaded += file->size;
        }
        return true;
    }
    if (missing.empty())
        return true;
    TemporaryFile names;
    if (!writeNameList(held, missing, names.path, failure))
        return false;
    // rclone, another process, finds it by the tree's name.
    const std::string namesFile = withTreeNames(names.path.string());
    // --ignore-times: each file named is uploaded, even one of the same size and time as
    // the mirror's (a list of the same length as the one it replaces).
    const std::string target = staged ? remotePath(remote, kStaging) : remotePath(remote);
    const RcloneRun copy = runRclone({"copy", "--files-from-raw", namesFile, "--no-traverse",
                                      "--ignore-times", tree.string(), target});
    if (!copy.started || copy.status != 0)
        return failure.set(ExitCode::Io, "uploading " + layer.what + ": " + rcloneReason(copy));
    // One move a file: rclone moves a folder into an enclosing one only by filters, which a
    // list of names excludes.
    for (const PushFile* file : staged ? missing : std::vector<const PushFile*>{}) {
        const RcloneRun move =
            runRclone({"moveto", remotePath(target, file->name), remotePath(remote, file->name)});
        if (!move.started || move.status != 0)
            return failure.set(ExitCode::Io,
                               "putting " + file->name + " in place: " + rcloneReason(move));
    }
    std::map<std::string, RemoteFile> after;
    std::string error;
    if (!listRemote(remote, {}, true, namesFile, after, error))
        return failure.set(ExitCode::Io, "checking " + layer.what + " on the mirror: " + error);
    for (const PushFile* file : missing) {
        const auto found = after.find(file->name);
        if (found == after.end() || !sameFile(*file, found->second))
            return failure.set(ExitCode::Io, "checking " + layer.what + " on the mirror: " +
                                                 file->name + " is not there as uploaded");
        ++result.uploaded;
        result.bytesUploaded += file->size;
    }
    return true;
}

MirrorResult pushToMirror(const fs::path& tree, const fs::path& held, const std::string& remote,
                          const std::vector<PushLayer>& layers, bool dryRun,
                          std::ostream* progress) {
    MirrorResult result;
    result.remote = remote;
    // Content is named by its MD5: its size is enough to see that it is there, without
    // hashing a whole mirror. The small files are compared by MD5 too.
    std::map<std::string, RemoteFile> before;
    std::string error;
    if (!listRemote(remote, "files", false, {}, before, error) ||
        !listRemote(remote, "updater", true, {}, before, error) ||
        !listRemote(remote, "api", true, {}, before, error)) {
        result.error = "reading what it holds: " + error;
        return result;
    }
    for (std::size_t i = 0; i < layers.size(); ++i) {
        const PushLayer& layer = layers[i];
        Failure failure;
        if (!pushLayer(tree, held, remote, layer, i > 0, dryRun, before, result, failure)) {
            result.error = failure.message;
            return result;
        }
        if (progress && !dryRun)
            *progress << remote << ": " << layer.what << " in place" << std::endl;
    }
    result.ok = true;
    return result;
}

void writeJson(std::ostream& out, const std::vector<MirrorResult>& results, bool dryRun,
               double seconds) {
    rapidjson::StringBuffer buffer;
    JsonWriter writer(buffer);
    writer.StartObject();
    writer.Key("command");
    writer.String("push");
    writer.Key("dry_run");
    writer.Bool(dryRun);
    writer.Key("mirrors");
    writer.StartArray();
    for (const MirrorResult& result : results) {
        writer.StartObject();
        writer.Key("remote");
        writer.String(result.remote.c_str());
        writer.Key("ok");
        writer.Bool(result.ok);
        writer.Key("uploaded");
        writer.Uint64(result.uploaded);
        writer.Key("bytes_uploaded");
        writer.Uint64(result.bytesUploaded);
        writer.Key("already_there");
        writer.Uint64(result.present);
        if (!result.ok) {
            writer.Key("error");
            writer.String(result.error.c_str());
        }
        writer.EndObject();
    }
    writer.EndArray();
    writer.Key("failed");
    writer.StartArray();
    for (const MirrorResult& result : results)
        if (!result.ok)
            writer.String(result.remote.c_str());
    writer.EndArray();
    writer.Key("duration_seconds");
    writer.Double(seconds);
    writer.EndObject();
    out << buffer.GetString() << "\n";
}

}  // namespace

bool pushTree(const PublishOptions& options, std::ostream& out, std::ostream* progress,
              Failure& failure) {
    const auto started = std::chrono::steady_clock::now();
    for (const std::string& remote : options.remotes) {
        if (remoteCarriesParameters(remote))
            return failure.set(ExitCode::Usage,
                               "--to " + remote.substr(0, remote.find_first_of(",=")) +
                                   "...: keep the remote's settings and credentials in rclone's "
                                   "config file or its RCLONE_CONFIG_* environment, not on the "
                                   "command line");
    }
    const fs::path tree = resolveTree(options.out);
    if (!isPublishedTree(tree))
        return failure.set(ExitCode::BadRelease, tree.string() + " is not a published tree");
    // The lock keeps a publish from changing the tree between two layers of a push.
    // A dry run writes nothing, not even the lock.
    TreeLock lock;
    if (!options.dryRun &&
        !lockTree(tree, options.noWait, lock, failure, options.quiet ? nullptr : progress))
        return false;
    // rclone, another process, reads the tree by its name; this run's own files go into the
    // held tree.
    const fs::path& held = options.dryRun ? tree : lock.tree();
    std::vector<PushLayer> layers;
    if (!readPushLayers(held, layers, failure))
        return false;
    std::vector<MirrorResult> results;
    for (const std::string& remote : options.remotes)
        results.push_back(pushToMirror(tree, held, remote, layers, options.dryRun,
                                       options.quiet ? nullptr : progress));
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    std::string failed;
    if (options.json) {
        writeJson(out, results, options.dryRun, seconds);
    }
    for (const MirrorResult& result : results) {
        if (!options.json) {
            out << result.remote << ": "
                << (!result.ok       ? "FAILED (its previous lists stay live): " + result.error
                    : options.dryRun ? std::string("dry run")
                                     : std::string("up to date"))
                << (options.dryRun ? "; would upload " : "; uploaded ") << result.uploaded
                << " files (" << byteText(result.bytesUploaded) << "), " << result.present
                << " already there\n";
        }
        if (!result.ok)
            failed += (failed.empty() ? "" : ", ") + result.remote;
    }
    if (!failed.empty())
        return failure.set(ExitCode::Io, "push failed for " + failed);
    return true;
}

}  // namespace publish
