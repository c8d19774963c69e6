// The server list of the update service. A list accepted once is accepted again, the same,
// after the publisher has written it back.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "tests/fuzz/fuzz_check.h"
#include "tests/fuzz/service_answer.h"
#include "tools/publish/manifest_json.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static ServiceAnswer answer;  // one client: creating a transfer handle per input is slow
    answer.set(data, size);
    std::vector<std::string> servers;
    if (!answer.readServersList(servers))
        return 0;

    answer.set(publish::serverListJson(servers));
    std::vector<std::string> again;
    FUZZ_CHECK(answer.readServersList(again));
    FUZZ_CHECK(again == servers);
    return 0;
}
