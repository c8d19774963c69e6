#include "tools/publish/publisher.h"

#include <unistd.h>

#include <cstdint>
#include <fstream>
#include <system_error>
#include <vector>

#include "net/md5.h"
#include "tools/publish/manifest_json.h"
#include "tools/publish/nginx_config.h"
#include "tools/publish/published_tree.h"
#include "tools/publish/release_files.h"

namespace publish {
namespace {

namespace fs = std::filesystem;

constexpr std::size_t kChunkBytes = 1024 * 1024;

bool isInside(const fs::path& inner, const fs::path& outer) {
    const fs::path relative = inner.lexically_relative(outer);
    return !relative.empty() && *relative.begin() != "..";
}

fs::path temporaryName(const fs::path& folder) {
    static int counter = 0;
    return folder / (".publishing-" + std::to_string(getpid()) + "-" + std::to_string(++counter));
}

// Written beside its final name and renamed over it, so a server never serves half a file.
bool writeTextFile(const fs::path& path, const std::string& text, std::string& error) {
    std::error_code code;
    fs::create_directories(path.parent_path(), code);
    const fs::path temporary = temporaryName(path.parent_path());
    {
        std::ofstream file(temporary, std::ios::binary | std::ios::trunc);
        file << text;
        file.close();
        if (!file) {
            error = "cannot write " + path.string();
            fs::remove(temporary, code);
            return false;
        }
    }
    fs::rename(temporary, path, code);
    if (code) {
        error = "cannot write " + path.string() + ": " + code.message();
        fs::remove(temporary, code);
        return false;
    }
    return true;
}

// Copies a release file into the tree under its MD5, computed while copying.
bool storeFile(const fs::path& tree, const ReleaseFile& file, std::string& md5, std::uint64_t& size,
               std::string& error) {
    std::ifstream input(file.path, std::ios::binary);
    if (!input) {
        error = "cannot read " + file.path.string();
        return false;
    }
    std::error_code code;
    const fs::path incoming = tree / "files";
    fs::create_directories(incoming, code);
    const fs::path temporary = temporaryName(incoming);
    net::Md5 digest;
    size = 0;
    {
        std::ofstream output(temporary, std::ios::binary | std::ios::trunc);
        std::vector<char> buffer(kChunkBytes);
        while (input && output) {
            input.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
            const auto count = static_cast<std::size_t>(input.gcount());
            digest.update(buffer.data(), count);
            size += count;
            output.write(buffer.data(), static_cast<std::streamsize>(count));
        }
        const bool readAll = input.eof() && !input.bad();
        output.close();
        if (!readAll || !output) {
            error = readAll ? "cannot write into " + incoming.string()
                            : "cannot read " + file.path.string();
            fs::remove(temporary, code);
            return false;
        }
    }
    md5 = digest.finishHex();
    const fs::path stored = tree / storedFileName(md5);
    fs::create_directories(stored.parent_path(), code);
    if (fs::exists(stored, code)) {
        fs::remove(temporary, code);
        return true;
    }
    fs::permissions(temporary,
                    fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                        fs::perms::others_read,
                    code);
    fs::rename(temporary, stored, code);
    if (code) {
        error = "cannot store " + file.path.string() + ": " + code.message();
        fs::remove(temporary, code);
        return false;
    }
    return true;
}

// Makes sure the output folder may be written: a new or empty folder, or a tree written
// before; anything else only with --replace, which empties it.
bool prepareOutput(const PublishOptions& options, const fs::path& release, const fs::path& tree,
                   std::string& error) {
    if (isInside(tree, release) || tree == release || isInside(release, tree)) {
        error = "the output folder and the release folder must not contain each other";
        return false;
    }
    if (!isNginxSafePath(tree)) {
        error = "the output folder's path cannot be written into nginx.conf: " + tree.string();
        return false;
    }
    std::error_code code;
    if (!fs::exists(tree, code)) {
        fs::create_directories(tree, code);
        if (code)
            error = "cannot create " + tree.string() + ": " + code.message();
        return !code;
    }
    if (!fs::is_directory(tree, code)) {
        error = tree.string() + " exists and is not a folder";
        return false;
    }
    if (isPublishedTree(tree)) {
        if (fs::exists(manifestPath(tree, options.branch), code) && !options.replace) {
            error = "branch " + options.branch + " is already published in " + tree.string() +
                    "; use --replace to replace it";
            return false;
        }
        return true;
    }
    if (fs::is_empty(tree, code))
        return true;
    if (!options.replace) {
        error = "output folder " + tree.string() +
                " is not empty and holds no published tree; use --replace to replace it";
        return false;
    }
    for (const fs::directory_entry& entry : fs::directory_iterator(tree, code)) {
        fs::remove_all(entry.path(), code);
        if (code)
            break;
    }
    if (code)
        error = "cannot empty " + tree.string() + ": " + code.message();
    return !code;
}

}  // namespace

bool publishRelease(const PublishOptions& options, std::ostream& out, std::string& error) {
    std::error_code code;
    const fs::path release = fs::weakly_canonical(fs::absolute(options.release), code);
    const fs::path tree = fs::weakly_canonical(fs::absolute(options.out), code);
    if (code) {
        error = "cannot resolve the folders: " + code.message();
        return false;
    }
    std::vector<ReleaseFile> files;
    if (!listReleaseFiles(release, files, error))
        return false;
    for (const ReleaseFile& file : files) {
        if (!isSafeRelativePath(file.name)) {
            error = "release file name not usable on every system: " + file.name;
            return false;
        }
    }
    for (const std::string& name : options.remove) {
        if (!isSafeRelativePath(name)) {
            error = "--remove needs a relative path inside the installation: " + name;
            return false;
        }
        for (const ReleaseFile& file : files) {
            if (file.name == name) {
                error = name + " is both in the release and in --remove";
                return false;
            }
        }
    }
    if (!prepareOutput(options, release, tree, error))
        return false;

    std::vector<ManifestEntry> entries;
    for (const ReleaseFile& file : files) {
        ManifestEntry entry;
        entry.filename = file.name;
        entry.accessMode = file.accessMode;
        entry.mayBeModified = matchesAny(file.name, options.mayBeModified);
        std::uint64_t size = 0;
        if (!storeFile(tree, file, entry.md5, size, error))
            return false;
        entry.size = size;
        entry.url = options.filesUrl + "/" + storedFileName(entry.md5);
        out << entry.md5 << "  " << entry.filename << "\n";
        entries.push_back(std::move(entry));
    }
    for (const std::string& name : options.remove) {
        ManifestEntry entry;
        entry.filename = name;
        entry.shouldBeRemoved = true;
        out << "removed  " << name << "\n";
        entries.push_back(std::move(entry));
    }

    // The file list last but one: its files are all in place before anyone can read it.
    const fs::path manifest = manifestPath(tree, options.branch);
    if (!writeTextFile(manifest, manifestJson(entries), error) ||
        !writeTextFile(serverListPath(tree), serverListJson(options.servers), error) ||
        !writeTextFile(nginxConfigPath(tree), nginxConfig(tree), error))
        return false;
    out << "published branch " << options.branch << " (" << files.size() << " files) to "
        << manifest.string() << "\n";
    return true;
}

}  // namespace publish
