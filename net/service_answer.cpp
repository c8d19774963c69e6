/*
 * Reads the service's JSON envelope in layers: answerResponse calls parseAnswer, which calls
 * checkAnswerStatus, and only a status above 0 leads on to "response". The read helpers go through
 * member, so a missing member, a wrong type or a parent that is no object comes back as false or
 * null. The parsed tree belongs to the caller's Document, and returned pointers point into it.
 */
#include "net/service_answer.h"

#include <climits>
#include <cmath>

#include "app/log.h"

namespace net {

namespace {

constexpr int kStatusUnreadable = -66;
constexpr int kStatusUnknownFormat = -65;

// The status of a number value. The service sends integers; a value with a fraction, or out
// of the int range, is as unreadable as a status string of the wrong length.
int statusFromNumber(const rapidjson::Value& value) {
    if (value.IsInt())
        return value.GetInt();
    // Takes whole numbers written with a fraction part: 1.0 gives 1, 1.5 gives -66. 3000000000 is
    // held as an unsigned integer, not a double, and ends at -66 too.
    if (value.IsDouble()) {
        const double number = value.GetDouble();
        if (std::trunc(number) == number && number >= INT_MIN && number <= INT_MAX)
            return static_cast<int>(number);
    }
    return kStatusUnreadable;
}

const rapidjson::Value* member(const rapidjson::Value& object, const char* name) {
    // RapidJSON allows FindMember only on an object.
    if (!object.IsObject())
        return nullptr;
    const auto found = object.FindMember(name);
    return found == object.MemberEnd() ? nullptr : &found->value;
}

}  // namespace

bool parseAnswer(std::string_view bytes, rapidjson::Document& document, AnswerStatus& status) {
    // The 0 stays only when parsing fails, since checkAnswerStatus overwrites it first thing: text
    // that is not JSON gives 0, the JSON [] gives -66.
    status.status = 0;
    status.error.clear();
    // Iterative parsing: a deeply nested answer cannot exhaust the stack.
    document.Parse<rapidjson::kParseIterativeFlag>(bytes.data(), bytes.size());
    if (document.HasParseError())
        return false;
    return checkAnswerStatus(document, status);
}

bool checkAnswerStatus(const rapidjson::Value& document, AnswerStatus& status) {
    status.status = kStatusUnreadable;
    const rapidjson::Value* value = member(document, "status");
    if (!value)
        return false;
    if (value->IsString()) {
        // "1" gives 1; "10" or an empty string keeps the -66 set above.
        if (value->GetStringLength() == 1)
            status.status = value->GetString()[0] - '0';
    } else if (value->IsNumber()) {
        status.status = statusFromNumber(*value);
    } else {
        return false;
    }
    readString(document, "error", status.error);
    readString(document, "message", status.message);
    // Top-level texts win; those inside "response" only fill the gaps.
    if (const rapidjson::Value* response = member(document, "response")) {
        if (status.error.empty())
            readString(*response, "error", status.error);
        if (status.message.empty())
            readString(*response, "message", status.message);
    }
    if (status.status <= 0)
        LOG_ERROR << "Request status: " << status.status;
    if (!status.error.empty())
        LOG_ERROR << "Request error: " << status.error;
    // An error text alone does not fail the answer: status 1 with an error is logged and still
    // true.
    return status.status > 0;
}

const rapidjson::Value* answerResponse(std::string_view bytes, rapidjson::Document& document,
                                       AnswerStatus& status) {
    if (!parseAnswer(bytes, document, status)) {
        LOG_INFO << "failed";
        return nullptr;
    }
    // Needs no object check: a top level of another type has already failed in parseAnswer.
    const auto response = document.FindMember("response");
    if (response == document.MemberEnd()) {
        answerFormatChanged(status);
        return nullptr;
    }
    return &response->value;
}

bool answerFormatChanged(AnswerStatus& status) {
    status.status = kStatusUnknownFormat;
    status.error = "Error: response have unknown format";
    LOG_ERROR << "Json parse error: " << status.error;
    return false;
}

bool readBool(const rapidjson::Value& object, const char* name, bool& target) {
    // Set up front, so a missing flag or one sent as 0 reads as true; the return value tells this
    // default from a sent true.
    target = true;
    const rapidjson::Value* value = member(object, name);
    if (!value || !value->IsBool())
        return false;
    target = value->GetBool();
    return true;
}

const rapidjson::Value* readArray(const rapidjson::Value& object, const char* name) {
    const rapidjson::Value* value = member(object, name);
    return value && value->IsArray() ? value : nullptr;
}

bool readString(const rapidjson::Value& object, const char* name, std::string& target) {
    target.clear();
    const rapidjson::Value* value = member(object, name);
    if (!value || !value->IsString())
        return false;
    target = value->GetString();  // up to the first NUL, as a C string
    return true;
}

}  // namespace net
