#include "tools/publish/manifest_json.h"

#include <rapidjson/prettywriter.h>
#include <rapidjson/stringbuffer.h>

namespace publish {
namespace {

using Writer = rapidjson::PrettyWriter<rapidjson::StringBuffer>;

void key(Writer& writer, const char* name) {
    writer.Key(name);
}

void text(Writer& writer, const std::string& value) {
    writer.String(value.data(), static_cast<rapidjson::SizeType>(value.size()));
}

template <typename Body>
std::string envelope(Body&& body) {
    rapidjson::StringBuffer buffer;
    Writer writer(buffer);
    writer.SetIndent(' ', 2);
    writer.StartObject();
    key(writer, "status");
    writer.Int(1);
    key(writer, "response");
    writer.StartObject();
    body(writer);
    writer.EndObject();
    writer.EndObject();
    return std::string(buffer.GetString(), buffer.GetSize()) + "\n";
}

}  // namespace

std::string serverListJson(const std::vector<std::string>& servers) {
    return envelope([&](Writer& writer) {
        key(writer, "servers");
        writer.StartArray();
        for (const std::string& server : servers)
            text(writer, server);
        writer.EndArray();
    });
}

std::string manifestJson(const std::vector<ManifestEntry>& entries) {
    return envelope([&](Writer& writer) {
        key(writer, "update_required");
        writer.Bool(true);
        key(writer, "files");
        writer.StartArray();
        for (const ManifestEntry& entry : entries) {
            writer.StartObject();
            key(writer, "filename");
            text(writer, entry.filename);
            key(writer, "url");
            text(writer, entry.url);
            key(writer, "md5");
            text(writer, entry.md5);
            key(writer, "access_mode");
            text(writer, entry.accessMode);
            key(writer, "may_be_modified");
            writer.Bool(entry.mayBeModified);
            key(writer, "may_be_removed");
            writer.Bool(entry.shouldBeRemoved);
            key(writer, "should_be_removed");
            writer.Bool(entry.shouldBeRemoved);
            if (entry.size) {
                key(writer, "size");
                writer.Uint64(*entry.size);
            }
            writer.EndObject();
        }
        writer.EndArray();
    });
}

}  // namespace publish
