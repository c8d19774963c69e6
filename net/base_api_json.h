#pragma once
// The answer envelope of the update service: "status", "error", "message" and "response".
// Same threading as CURLHelper: one task's thread at a time.

#include <rapidjson/document.h>

#include <string>

#include "net/curl_helper.h"

class BaseAPIJson : public CURLHelper {
public:
    // Parses responseBody() into document (standard JSON) and checks the envelope. False for
    // a parse error (status 0, error empty) or a failed check. Never throws, whatever the body.
    bool parseResponse(rapidjson::Document& document);

    // The envelope rules: false without a "status" (or for a top level that is not an object),
    // logs "Request status: " for a status <= 0 and "Request error: " for an error text.
    bool checkResponseStatus(const rapidjson::Value& document);

    // Records an answer of unknown shape: status -65, the error text, a log line. Always false.
    bool errorJsonFormatChanged();

    // target = true, then the member's value when it is a JSON boolean. True when it was one.
    static bool readBool(const rapidjson::Value& object, const char* name, bool& target);

    // target emptied, then the member's text (up to a NUL) when it is a string. True when it
    // was one.
    static bool readString(const rapidjson::Value& object, const char* name, std::string& target);

    int status() const { return status_; }
    const std::string& error() const { return error_; }
    const std::string& message() const { return message_; }

private:
    int status_ = 0;
    std::string error_;
    std::string message_;
};
