// The service's answer envelope ("status", "error", "message", "response") as every request
// reads it first.

#include <rapidjson/document.h>

#include <cstddef>
#include <cstdint>

#include "tests/fuzz/fuzz_check.h"
#include "tests/fuzz/service_answer.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static ServiceAnswer answer;  // one client: creating a transfer handle per input is slow
    answer.set(data, size);
    rapidjson::Document document;
    const bool accepted = answer.parseResponse(document);
    FUZZ_CHECK(accepted == (answer.status() > 0));
    return 0;
}
