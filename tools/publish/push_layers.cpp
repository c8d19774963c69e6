/*
 * Walks the files, updater and api folders of a tree and files each recognised entry under one of
 * five upload layers. readPushLayers turns a path into a '/'-separated name, layerOf picks the
 * layer from that name alone, and contentMd5 says whether the name already gives the digest or the
 * bytes must be read. Names layerOf does not know are left out. The vector's order is the upload
 * order, so the enumerators and the layers' contents have to stay in step.
 */
#include "tools/publish/push_layers.h"

#include <algorithm>
#include <fstream>
#include <iterator>

#include "net/md5.h"
#include "tools/publish/published_tree.h"

namespace publish {

namespace fs = std::filesystem;

namespace {

// The values index the vector of layers, so reordering them reorders the upload. kLayers is the
// count and has to stay last.
enum Layer { kContent, kSignatures, kKeysDocument, kLists, kServerList, kLayers };

bool endsWith(const std::string& text, const std::string& end) {
    return text.size() >= end.size() &&
           text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// Stored content is named by its MD5; everything else is small and hashed here.
bool contentMd5(const std::string& name, std::string& md5) {
    const std::string base = name.substr(name.rfind('/') + 1);
    // Any other name below files/ returns false with md5 untouched, and the caller hashes the
    // bytes instead.
    if (name.rfind("files/", 0) == 0 && base.size() == 32 &&
        base.find_first_not_of("0123456789abcdef") == std::string::npos) {
        md5 = base;
        return true;
    }
    return false;
}

int layerOf(const std::string& name) {
    if (name.rfind("files/", 0) == 0)
        return kContent;
    if (name == "api/v1/update_servers_list.json")
        return kServerList;
    if (name.rfind("updater/", 0) != 0)
        return -1;
    // Tested before the folders below, so "updater/rollout/<sha256>.json.sig" lands here while the
    // list beside it goes with the content.
    if (endsWith(name, ".sig") || name.rfind("updater/keys/", 0) == 0)
        return kSignatures;
    if (name == "updater/keys.json")
        return kKeysDocument;
    if (name.rfind("updater/check_update/", 0) == 0 && endsWith(name, ".json"))
        return kLists;
    // A rollout's candidate is named by its content: it goes with the content, before the
    // live list that names it (its signature goes with the other signatures).
    if (name.rfind("updater/rollout/", 0) == 0 && endsWith(name, ".json"))
        return kContent;
    return -1;
}

}  // namespace

bool readPushLayers(const fs::path& tree, std::vector<PushLayer>& layers, Failure& failure) {
    // Drops what the caller's vector held; a layer without files still keeps its place and label.
    layers.assign(kLayers, {});
    layers[kContent].what = "content and chunk indexes";
    layers[kSignatures].what = "keys documents and signatures";
    layers[kKeysDocument].what = "the current keys document";
    layers[kLists].what = "file lists";
    layers[kServerList].what = "the server list";
    for (const char* top : {"files", "updater", "api"}) {
        std::error_code code;
        if (!fs::exists(tree / top, code))
            continue;
        fs::recursive_directory_iterator walk(tree / top, code), end;
        for (; !code && walk != end; walk.increment(code)) {
            if (!walk->is_regular_file(code))
                continue;
            PushFile file;
            file.name = walk->path().lexically_relative(tree).generic_string();
            const int layer = layerOf(file.name);
            if (layer < 0)
                continue;
            // Enough for content named by its MD5, which is never opened here.
            file.size = walk->file_size(code);
            if (!contentMd5(file.name, file.md5)) {
                std::ifstream in(walk->path(), std::ios::binary);
                const std::string bytes((std::istreambuf_iterator<char>(in)), {});
                // A file that could not be opened has failbit without eofbit.
                if (!in && !in.eof())
                    return failure.set(ExitCode::Io, "cannot read " + walk->path().string());
                file.md5 = net::md5Hex(bytes);
                // Replaces the size asked for above, so that size and MD5 describe the same bytes.
                file.size = bytes.size();
            }
            layers[layer].files.push_back(std::move(file));
        }
        if (code)
            return failure.set(ExitCode::Io,
                               "cannot read " + (tree / top).string() + ": " + code.message());
    }
    // Directory order is unspecified; sorting makes the result repeatable.
    for (PushLayer& layer : layers)
        std::sort(layer.files.begin(), layer.files.end(),
                  [](const PushFile& a, const PushFile& b) { return a.name < b.name; });
    return true;
}

}  // namespace publish
