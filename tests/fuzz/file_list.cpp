// The release's file list: the service's answer read as the version check reads it, then
// refused as the version check refuses it (a file named twice, a name of the updater's own). A list
// accepted once is accepted again, the same, after the publisher has written it back.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "net/update_list.h"
#include "net/update_list_reader.h"
#include "tests/fuzz/fuzz_check.h"
#include "tools/publish/manifest_json.h"
#include "updater/tasks/list_names.h"

namespace {

std::optional<updater::UpdateList> acceptedByVersionCheck(std::string_view answer) {
    std::optional<updater::UpdateList> list = net::readUpdateList(answer);
    if (!list)
        return list;
    if (!updater::tasks::acceptListNames(*list))
        return std::nullopt;
    return list;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::optional<updater::UpdateList> list =
        acceptedByVersionCheck({reinterpret_cast<const char*>(data), size});
    if (!list)
        return 0;

    std::vector<publish::ManifestEntry> written;
    for (const updater::FileEntry& entry : list->files) {
        publish::ManifestEntry copy;
        copy.filename = entry.filename;
        copy.url = entry.url;
        copy.md5 = entry.md5;
        copy.accessMode = entry.accessMode;
        copy.mayBeModified = entry.mayBeModified;
        copy.shouldBeRemoved = entry.shouldBeRemoved;
        copy.size = entry.size;
        copy.sha256 = entry.sha256;
        written.push_back(std::move(copy));
    }
    const std::optional<updater::UpdateList> again =
        acceptedByVersionCheck(publish::manifestJson(written));
    FUZZ_CHECK(again);
    FUZZ_CHECK(again->files.size() == list->files.size());
    for (std::size_t i = 0; i < list->files.size(); ++i) {
        const updater::FileEntry& before = list->files[i];
        const updater::FileEntry& after = again->files[i];
        FUZZ_CHECK(after.filename == before.filename);
        FUZZ_CHECK(after.url == before.url);
        FUZZ_CHECK(after.md5 == before.md5);
        FUZZ_CHECK(after.accessMode == before.accessMode);
        FUZZ_CHECK(after.mayBeModified == before.mayBeModified);
        FUZZ_CHECK(after.shouldBeRemoved == before.shouldBeRemoved);
        FUZZ_CHECK(after.size == before.size);
        FUZZ_CHECK(after.sha256 == before.sha256);
    }
    return 0;
}
