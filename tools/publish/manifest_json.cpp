/*
 * Writes and reads the JSON of server lists and file lists. Both writers hand a callback to one
 * envelope helper, which puts what the callback writes inside "response" and the list's own
 * members beside it. The readers parse the whole text, reach the body through response() and
 * refuse text without the expected array; members of a file entry that are missing or of another
 * type come out empty, false, 0 or unset. Writers and readers spell the member names separately,
 * so a name changed on one side needs the same change on the other.
 */
#include "tools/publish/manifest_json.h"

#include <rapidjson/document.h>
#include <rapidjson/prettywriter.h>
#include <rapidjson/stringbuffer.h>

#include <utility>

namespace publish {
namespace {

using Writer = rapidjson::PrettyWriter<rapidjson::StringBuffer>;

void key(Writer& writer, const char* name) {
    writer.Key(name);
}

// The length is passed along, so a value with a NUL byte inside is written whole instead of being
// cut there.
void text(Writer& writer, const std::string& value) {
    writer.String(value.data(), static_cast<rapidjson::SizeType>(value.size()));
}

// Builds the document around body, which is called between the start and end of the "response"
// object and so must write complete pairs of key and value. With the default members, as
// serverListJson uses it, the result holds just "status" and "response".
template <typename Body>
std::string envelope(Body&& body, const ListEnvelope& members = {}) {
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
    // The pairs hold pointers, so no string is copied. An empty string leaves its member out, and
    // stringMember turns a missing member back into an empty string, so both forms agree after a
    // round trip.
    for (const auto& [name, value] :
         {std::pair{"release_id", &members.releaseId}, std::pair{"product", &members.product},
          std::pair{"branch", &members.branch}}) {
        if (!value->empty()) {
            key(writer, name);
            text(writer, *value);
        }
    }
    if (members.version > 0) {
        key(writer, "version");
        writer.Uint64(members.version);
    }
    // Unlike the version, a time is left out only when it is unset: a time of 0 is still written.
    for (const auto& [name, time] :
         {std::pair{"published", members.published}, std::pair{"expires", members.expires}}) {
        if (time) {
            key(writer, name);
            writer.Uint64(*time);
        }
    }
    // Once there is a rollout, its members are all written, so a share of 0 percent or halted
    // false appears in the list rather than being implied by absence.
    if (members.rollout) {
        key(writer, "rollout");
        writer.StartObject();
        key(writer, "release_id");
        text(writer, members.rollout->releaseId);
        key(writer, "list");
        text(writer, members.rollout->list);
        key(writer, "sha256");
        text(writer, members.rollout->sha256);
        key(writer, "percent");
        writer.Uint(members.rollout->percent);
        key(writer, "halted");
        writer.Bool(members.rollout->halted);
        writer.EndObject();
    }
    // Written only when true; boolMember reads the missing member as false.
    if (members.rolloutCandidate) {
        key(writer, "rollout_candidate");
        writer.Bool(true);
    }
    writer.EndObject();
    // The final newline belongs to the returned text, so a hash or signature over the list's exact
    // bytes has to cover it too.
    return std::string(buffer.GetString(), buffer.GetSize()) + "\n";
}

}  // namespace

// An empty vector still gives an empty "servers" array, which readServerListJson accepts; without
// the member it would return false.
std::string serverListJson(const std::vector<std::string>& servers) {
    return envelope([&](Writer& writer) {
        key(writer, "servers");
        writer.StartArray();
        for (const std::string& server : servers)
            text(writer, server);
        writer.EndArray();
    });
}

// Entries keep the order of the vector, and readManifestJson appends them in that same order. The
// envelope's members land after "response", at the top level of the document.
std::string manifestJson(const std::vector<ManifestEntry>& entries, const ListEnvelope& members) {
    return envelope(
        [&](Writer& writer) {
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
                // Tests whether a size is set, not its value, so an empty release file is listed
                // with size 0 while an entry without a size has no such member.
                if (entry.size) {
                    key(writer, "size");
                    writer.Uint64(*entry.size);
                }
                if (!entry.sha256.empty()) {
                    key(writer, "sha256");
                    text(writer, entry.sha256);
                }
                // Both members have the same form, so one loop writes them. ref points to the
                // optional: *ref asks whether it is set, and (*ref)-> reaches its value.
                for (const auto& [name, ref] :
                     {std::pair{"chunks", &entry.chunks}, std::pair{"blocks", &entry.blocks}}) {
                    if (!*ref)
                        continue;
                    key(writer, name);
                    writer.StartObject();
                    key(writer, "url");
                    text(writer, (*ref)->url);
                    key(writer, "sha256");
                    text(writer, (*ref)->sha256);
                    key(writer, "size");
                    writer.Uint64((*ref)->size);
                    writer.EndObject();
                }
                // The hash and size given here are those of the index; the pack itself is listed
                // by its URL alone.
                if (entry.chunkPack) {
                    key(writer, "chunk_pack");
                    writer.StartObject();
                    key(writer, "url");
                    text(writer, entry.chunkPack->url);
                    key(writer, "index_url");
                    text(writer, entry.chunkPack->indexUrl);
                    key(writer, "index_sha256");
                    text(writer, entry.chunkPack->indexSha256);
                    key(writer, "index_size");
                    writer.Uint64(entry.chunkPack->indexSize);
                    writer.EndObject();
                }
                if (entry.zstd) {
                    key(writer, "zstd");
                    writer.StartObject();
                    key(writer, "url");
                    text(writer, entry.zstd->url);
                    key(writer, "size");
                    writer.Uint64(entry.zstd->size);
                    writer.EndObject();
                }
                // An entry without deltas gets no "deltas" member at all. A delta's releaseId is
                // not written, so it is empty after the list is read back.
                if (!entry.deltas.empty()) {
                    key(writer, "deltas");
                    writer.StartArray();
                    for (const DeltaRef& delta : entry.deltas) {
                        writer.StartObject();
                        key(writer, "base");
                        text(writer, delta.base);
                        key(writer, "base_size");
                        writer.Uint64(delta.baseSize);
                        key(writer, "url");
                        text(writer, delta.url);
                        key(writer, "size");
                        writer.Uint64(delta.size);
                        key(writer, "sha256");
                        text(writer, delta.sha256);
                        writer.EndObject();
                    }
                    writer.EndArray();
                }
                writer.EndObject();
            }
            writer.EndArray();
        },
        members);
}

namespace {

// The pointer returned leads into document, which must outlive its use. The root's type is tested
// first because FindMember may be called only on an object; a root that is an array or a number
// gives null.
const rapidjson::Value* response(const rapidjson::Document& document) {
    if (!document.IsObject())
        return nullptr;
    const auto found = document.FindMember("response");
    return found != document.MemberEnd() && found->value.IsObject() ? &found->value : nullptr;
}

// object must be a JSON object. A missing member and one that is not a string both give an empty
// string, so a caller cannot tell them from a member written as "".
std::string stringMember(const rapidjson::Value& object, const char* name) {
    const auto found = object.FindMember(name);
    if (found == object.MemberEnd() || !found->value.IsString())
        return {};
    return std::string(found->value.GetString(), found->value.GetStringLength());
}

bool boolMember(const rapidjson::Value& object, const char* name) {
    const auto found = object.FindMember(name);
    return found != object.MemberEnd() && found->value.IsBool() && found->value.GetBool();
}

// A negative number, a fraction or a value beyond 64 bits counts as missing: -1 and 1.5 both give
// nullopt, while 0 gives a set value of 0.
std::optional<std::uint64_t> uintMember(const rapidjson::Value& object, const char* name) {
    const auto found = object.FindMember(name);
    if (found == object.MemberEnd() || !found->value.IsUint64())
        return std::nullopt;
    return found->value.GetUint64();
}

}  // namespace

// Appends to servers without clearing it, and leaves it untouched when the result is false. Array
// items that are not strings are skipped.
bool readServerListJson(const std::string& text, std::vector<std::string>& servers) {
    rapidjson::Document document;
    document.Parse(text.data(), text.size());
    const rapidjson::Value* body = document.HasParseError() ? nullptr : response(document);
    // The order matters: operator[] requires the member to exist, so HasMember has to come before
    // it.
    if (!body || !body->HasMember("servers") || !(*body)["servers"].IsArray())
        return false;
    for (const rapidjson::Value& server : (*body)["servers"].GetArray()) {
        if (server.IsString())
            servers.emplace_back(server.GetString(), server.GetStringLength());
    }
    return true;
}

// Sets releaseId on failure as well: it is empty when the text has no list in it, but holds the id
// already read when a later file entry turns out not to be an object.
bool readManifestJson(const std::string& text, std::vector<ManifestEntry>& entries,
                      std::string& releaseId) {
    ListEnvelope members;
    const bool read = readManifestJson(text, entries, members);
    releaseId = members.releaseId;
    return read;
}

// Appends to entries, which the caller passes empty to get this list alone. When a file entry is
// not an object the result is false, but the envelope and the entries before it have already been
// stored, so the outputs count only after true.
bool readManifestJson(const std::string& text, std::vector<ManifestEntry>& entries,
                      ListEnvelope& members) {
    rapidjson::Document document;
    document.Parse(text.data(), text.size());
    const rapidjson::Value* body = document.HasParseError() ? nullptr : response(document);
    if (!body || !body->HasMember("files") || !(*body)["files"].IsArray())
        return false;
    // Clears what an envelope used before still holds, such as an old rollout, which the code
    // below sets but does not reset.
    members = {};
    members.releaseId = stringMember(document, "release_id");
    members.product = stringMember(document, "product");
    members.branch = stringMember(document, "branch");
    members.version = uintMember(document, "version").value_or(0);
    members.published = uintMember(document, "published");
    members.expires = uintMember(document, "expires");
    // Any object here makes a rollout, even an empty one, which then has empty strings, 0 percent
    // and is not halted.
    if (const auto rollout = document.FindMember("rollout");
        rollout != document.MemberEnd() && rollout->value.IsObject()) {
        RolloutRef ref;
        ref.releaseId = stringMember(rollout->value, "release_id");
        ref.list = stringMember(rollout->value, "list");
        ref.sha256 = stringMember(rollout->value, "sha256");
        ref.percent = static_cast<unsigned>(uintMember(rollout->value, "percent").value_or(0));
        ref.halted = boolMember(rollout->value, "halted");
        members.rollout = std::move(ref);
    }
    members.rolloutCandidate = boolMember(document, "rollout_candidate");
    // An item that is not an object fails the whole list, since skipping it would return a list
    // with a file silently missing.
    for (const rapidjson::Value& file : (*body)["files"].GetArray()) {
        if (!file.IsObject())
            return false;
        ManifestEntry entry;
        entry.filename = stringMember(file, "filename");
        entry.url = stringMember(file, "url");
        entry.md5 = stringMember(file, "md5");
        entry.sha256 = stringMember(file, "sha256");
        entry.accessMode = stringMember(file, "access_mode");
        entry.mayBeModified = boolMember(file, "may_be_modified");
        entry.shouldBeRemoved = boolMember(file, "should_be_removed");
        entry.size = uintMember(file, "size");
        // ref points into this turn's entry, so the loop fills the two optionals in place and has
        // to run before entry is moved away.
        for (const auto& [name, ref] :
             {std::pair{"chunks", &entry.chunks}, std::pair{"blocks", &entry.blocks}}) {
            const auto member = file.FindMember(name);
            if (member == file.MemberEnd() || !member->value.IsObject())
                continue;
            ChunkIndexRef read;
            read.url = stringMember(member->value, "url");
            read.sha256 = stringMember(member->value, "sha256");
            // A missing size leaves 0 and the reference is still kept, unlike "zstd" and
            // "chunk_pack" below, which are dropped without theirs.
            const auto refSize = member->value.FindMember("size");
            if (refSize != member->value.MemberEnd() && refSize->value.IsUint64())
                read.size = refSize->value.GetUint64();
            *ref = std::move(read);
        }
        const auto zstd = file.FindMember("zstd");
        if (zstd != file.MemberEnd() && zstd->value.IsObject()) {
            // Without a readable size the entry has no compressed copy; a missing URL alone does
            // not drop it and comes out empty.
            if (const auto size = uintMember(zstd->value, "size"))
                entry.zstd = CompressedRef{stringMember(zstd->value, "url"), *size};
        }
        const auto pack = file.FindMember("chunk_pack");
        if (pack != file.MemberEnd() && pack->value.IsObject()) {
            // Kept only with a readable "index_size", by the same rule as for "zstd".
            if (const auto size = uintMember(pack->value, "index_size"))
                entry.chunkPack = ChunkPackRef{stringMember(pack->value, "url"),
                                               stringMember(pack->value, "index_url"),
                                               stringMember(pack->value, "index_sha256"), *size};
        }
        const auto deltas = file.FindMember("deltas");
        if (deltas != file.MemberEnd() && deltas->value.IsArray()) {
            // An item that is not an object is passed over, and the entry keeps its other deltas.
            // Missing sizes become 0.
            for (const rapidjson::Value& item : deltas->value.GetArray()) {
                if (!item.IsObject())
                    continue;
                DeltaRef delta;
                delta.base = stringMember(item, "base");
                delta.baseSize = uintMember(item, "base_size").value_or(0);
                delta.url = stringMember(item, "url");
                delta.size = uintMember(item, "size").value_or(0);
                delta.sha256 = stringMember(item, "sha256");
                entry.deltas.push_back(std::move(delta));
            }
        }
        entries.push_back(std::move(entry));
    }
    return true;
}

}  // namespace publish
