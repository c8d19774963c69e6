#pragma once
// The answer envelope of the update service: "status", "error", "message" and "response",
// read from the answer's bytes. Pure functions: any thread, no network.

#include <rapidjson/document.h>

#include <string>
#include <string_view>

namespace net {

// What the envelope said, for logs and tests: the status (0 for a parse error, -66 for an
// unreadable one, -65 for an answer of unknown shape) and the texts it carried.
struct AnswerStatus {
    int status = 0;
    std::string error;
    std::string message;
};

// Parses bytes into document (standard JSON) and checks the envelope. False for a parse error
// (status 0, error empty) or a failed check. Never throws, whatever the bytes.
bool parseAnswer(std::string_view bytes, rapidjson::Document& document, AnswerStatus& status);

// The envelope rules: false without a "status" (or for a top level that is not an object),
// logs "Request status: " for a status <= 0 and "Request error: " for an error text.
bool checkAnswerStatus(const rapidjson::Value& document, AnswerStatus& status);

// The answer's "response" member, or null (logged) when the answer is no JSON of the service
// or has none. document holds the parse and must outlive the value.
const rapidjson::Value* answerResponse(std::string_view bytes, rapidjson::Document& document,
                                       AnswerStatus& status);

// Records an answer of unknown shape: status -65, the error text, a log line. Always false.
bool answerFormatChanged(AnswerStatus& status);

// target = true, then the member's value when it is a JSON boolean. True when it was one.
bool readBool(const rapidjson::Value& object, const char* name, bool& target);

// The member when it is an array; null when it is missing, of another type, or object is no
// object.
const rapidjson::Value* readArray(const rapidjson::Value& object, const char* name);

// target emptied, then the member's text (up to a NUL) when it is a string. True when it was
// one.
bool readString(const rapidjson::Value& object, const char* name, std::string& target);

}  // namespace net
