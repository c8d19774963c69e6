/*
 * Parses a service answer and reduces its envelope to a status, an error text and a message.
 * Parsing hands the document to the envelope check, which decides success by the status alone. The
 * lookups go through one helper that accepts any JSON value, so a member of an unexpected type
 * reads as absent instead of failing an assertion.
 */
#include "net/base_api_json.h"

#include <climits>
#include <cmath>

#include "app/log.h"

namespace {

constexpr int kStatusUnreadable = -66;
constexpr int kStatusUnknownFormat = -65;

// The status of a number value. The service sends integers; a value with a fraction, or out
// of the int range, is as unreadable as a status string of the wrong length.
int statusFromNumber(const rapidjson::Value& value) {
    if (value.IsInt())
        return value.GetInt();
    if (value.IsDouble()) {
        const double number = value.GetDouble();
        // The range is tested before the cast, since converting a double outside int is undefined.
        // 2.0 gives 2; the integer 3000000000 is neither an int nor a double here and ends as
        // unreadable.
        if (std::trunc(number) == number && number >= INT_MIN && number <= INT_MAX)
            return static_cast<int>(number);
    }
    return kStatusUnreadable;
}

// The pointer refers into the document and is valid only while that stays unchanged. Null stands
// for both a missing member and a value that is not an object.
const rapidjson::Value* member(const rapidjson::Value& object, const char* name) {
    if (!object.IsObject())
        return nullptr;
    const auto found = object.FindMember(name);
    return found == object.MemberEnd() ? nullptr : &found->value;
}

}  // namespace

bool BaseAPIJson::parseResponse(rapidjson::Document& document) {
    status_ = 0;
    error_.clear();
    // Iterative parsing: a deeply nested answer cannot exhaust the stack.
    document.Parse<rapidjson::kParseIterativeFlag>(responseBody_.data(), responseBody_.size());
    if (document.HasParseError())
        return false;
    return checkResponseStatus(document);
}

bool BaseAPIJson::checkResponseStatus(const rapidjson::Value& document) {
    // Set in advance, so a missing status, one of another type, or a string such as "10" leaves
    // this value; "1" replaces it with 1.
    status_ = kStatusUnreadable;
    const rapidjson::Value* status = member(document, "status");
    if (!status)
        return false;
    if (status->IsString()) {
        if (status->GetStringLength() == 1)
            status_ = status->GetString()[0] - '0';
    } else if (status->IsNumber()) {
        status_ = statusFromNumber(*status);
    } else {
        return false;
    }
    readString(document, "error", error_);
    readString(document, "message", message_);
    // The nested object only fills texts the top level left empty, so top-level texts win.
    if (const rapidjson::Value* response = member(document, "response")) {
        if (error_.empty())
            readString(*response, "error", error_);
        if (message_.empty())
            readString(*response, "message", message_);
    }
    if (status_ <= 0)
        LOG_ERROR << "Request status: " << status_;
    if (!error_.empty())
        LOG_ERROR << "Request error: " << error_;
    // An error text is logged but does not fail an answer whose status is positive.
    return status_ > 0;
}

// The fixed result lets a caller record the failure and return it in one statement.
bool BaseAPIJson::errorJsonFormatChanged() {
    status_ = kStatusUnknownFormat;
    error_ = "Error: response have unknown format";
    LOG_ERROR << "Json parse error: " << error_;
    return false;
}

bool BaseAPIJson::readBool(const rapidjson::Value& object, const char* name, bool& target) {
    target = true;
    const rapidjson::Value* value = member(object, name);
    if (!value || !value->IsBool())
        return false;
    target = value->GetBool();
    return true;
}

bool BaseAPIJson::readString(const rapidjson::Value& object, const char* name,
                             std::string& target) {
    target.clear();
    const rapidjson::Value* value = member(object, name);
    if (!value || !value->IsString())
        return false;
    target = value->GetString();  // up to the first NUL, as a C string
    return true;
}
