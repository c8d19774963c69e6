/*
 * Writes a Failure through a rapidjson writer into a memory buffer and returns it as one line of
 * JSON.
 */
#include "tools/publish/failure_json.h"

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

namespace publish {

std::string failureJson(const Failure& failure) {
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    writer.StartObject();
    writer.Key("ok");
    writer.Bool(false);
    writer.Key("exit_code");
    writer.Int(static_cast<int>(failure.code));
    writer.Key("error");
    // With the size given, a zero byte inside the message is escaped rather than ending it.
    writer.String(failure.message.c_str(),
                  static_cast<rapidjson::SizeType>(failure.message.size()));
    writer.EndObject();
    // The writer escapes zero bytes, so reading up to the terminator yields the whole object.
    return std::string(buffer.GetString()) + "\n";
}

}  // namespace publish
