#pragma once
// The files of a published tree that go to a mirror, in the layers that keep the mirror
// consistent at every moment when each is uploaded and checked before the next.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "tools/publish/failure.h"

namespace publish {

struct PushFile {
    std::string name;  // relative to the tree, '/'-separated
    std::uint64_t size = 0;
    std::string md5;  // lower-case hex
};

struct PushLayer {
    std::string what;  // for messages: "content and chunk indexes", ...
    std::vector<PushFile> files;
};

// Content and chunk indexes; numbered keys documents and every signature; the current keys
// document; the branches' lists; the server list. A list never reaches a mirror before the
// files it names, a signature goes before what it signs, keys/<n>.json before keys.json.
// The work folder and the nginx configurations stay on the publishing host.
bool readPushLayers(const std::filesystem::path& tree, std::vector<PushLayer>& layers,
                    Failure& failure);

}  // namespace publish
