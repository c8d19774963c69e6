// The server list of the update service. A list accepted once is accepted again, the same,
// after the publisher has written it back.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "net/servers_list_reader.h"
#include "tests/fuzz/fuzz_check.h"
#include "tools/publish/manifest_json.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::optional<std::vector<std::string>> servers =
        net::readServersList({reinterpret_cast<const char*>(data), size});
    if (!servers)
        return 0;

    const std::optional<std::vector<std::string>> again =
        net::readServersList(publish::serverListJson(*servers));
    FUZZ_CHECK(again);
    FUZZ_CHECK(*again == *servers);
    return 0;
}
