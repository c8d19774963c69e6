// The service's answer envelope ("status", "error", "message", "response") as every request
// reads it first.

#include <rapidjson/document.h>

#include <cstddef>
#include <cstdint>

#include "net/service_answer.h"
#include "tests/fuzz/fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    rapidjson::Document document;
    net::AnswerStatus status;
    const bool accepted =
        net::parseAnswer({reinterpret_cast<const char*>(data), size}, document, status);
    FUZZ_CHECK(accepted == (status.status > 0));
    return 0;
}
