#include "net/update_list_reader.h"

#include <cstdint>
#include <string>
#include <utility>

#include "app/log.h"
#include "net/delta_limits.h"
#include "net/sha256.h"

namespace net {

namespace {

// A flag as readBool reads it (missing: true), but one of another type than a JSON boolean
// is refused: a "false" text or a 0 must never read as "delete this file".
bool readFlag(const rapidjson::Value& object, const char* name, bool& target) {
    target = true;
    // A "response" of another type than an object has no members to look in.
    if (!object.IsObject())
        return false;
    const auto found = object.FindMember(name);
    if (found == object.MemberEnd())
        return true;
    if (!found->value.IsBool()) {
        LOG_WARNING << "flag is not a boolean: " << name;
        return false;
    }
    target = found->value.GetBool();
    return true;
}

// The optional "size" of a file: a whole number of bytes when present.
bool readSize(const rapidjson::Value& file, std::optional<std::uint64_t>& size) {
    const auto found = file.FindMember("size");
    if (found == file.MemberEnd())
        return true;
    if (!found->value.IsUint64()) {
        LOG_WARNING << "size is not a whole number of bytes";
        return false;
    }
    size = found->value.GetUint64();
    return true;
}

// The optional "sha256" of a file: 64 hexadecimal digits when present, kept in lower case.
bool readSha256(const rapidjson::Value& file, std::string& sha256) {
    const auto found = file.FindMember("sha256");
    if (found == file.MemberEnd())
        return true;
    if (!found->value.IsString() ||
        !isSha256Text({found->value.GetString(), found->value.GetStringLength()})) {
        LOG_WARNING << "sha256 is not 64 hexadecimal digits";
        return false;
    }
    sha256 = found->value.GetString();
    for (char& c : sha256)
        if (c >= 'A' && c <= 'F')
            c = static_cast<char>(c - 'A' + 'a');
    return true;
}

// An optional envelope number: a whole number when present. Another type leaves it unset and
// marks the envelope malformed.
void readEnvelopeNumber(const rapidjson::Value& document, const char* name,
                        std::optional<std::uint64_t>& number, bool& malformed) {
    const auto found = document.FindMember(name);
    if (found == document.MemberEnd())
        return;
    if (found->value.IsUint64())
        number = found->value.GetUint64();
    else
        malformed = true;
}

// The same for an envelope text.
void readEnvelopeText(const rapidjson::Value& document, const char* name,
                      std::optional<std::string>& text, bool& malformed) {
    const auto found = document.FindMember(name);
    if (found == document.MemberEnd())
        return;
    if (found->value.IsString())
        text.emplace(found->value.GetString(), found->value.GetStringLength());
    else
        malformed = true;
}

// The optional "chunks" (or "blocks") of a file: an object with a string "url", a "sha256" of
// 64 hexadecimal digits and a whole-number "size" when present.
bool readChunks(const rapidjson::Value& file, const char* member,
                std::optional<updater::ChunkIndexRef>& chunks) {
    const auto found = file.FindMember(member);
    if (found == file.MemberEnd())
        return true;
    const rapidjson::Value& value = found->value;
    const auto refuse = [member] {
        LOG_WARNING << member << " is not an object with a url, a sha256 and a size";
        return false;
    };
    if (!value.IsObject())
        return refuse();
    updater::ChunkIndexRef ref;
    std::optional<std::uint64_t> size;
    const auto url = value.FindMember("url");
    if (url == value.MemberEnd() || !url->value.IsString() || !value.HasMember("sha256") ||
        !readSha256(value, ref.sha256) || !value.HasMember("size") || !readSize(value, size))
        return refuse();
    ref.url.assign(url->value.GetString(), url->value.GetStringLength());
    ref.size = *size;
    chunks = std::move(ref);
    return true;
}

// The optional "zstd" of a file: an object with a string "url" and a whole-number "size" when
// present.
bool readCompressed(const rapidjson::Value& file, std::optional<updater::CompressedRef>& zstd) {
    const auto found = file.FindMember("zstd");
    if (found == file.MemberEnd())
        return true;
    const rapidjson::Value& value = found->value;
    std::optional<std::uint64_t> size;
    // MemberEnd() is only defined on an object: asked first.
    if (!value.IsObject()) {
        LOG_WARNING << "zstd is not an object with a url and a size";
        return false;
    }
    const auto url = value.FindMember("url");
    if (url == value.MemberEnd() || !url->value.IsString() || !value.HasMember("size") ||
        !readSize(value, size)) {
        LOG_WARNING << "zstd is not an object with a url and a size";
        return false;
    }
    zstd = updater::CompressedRef{{url->value.GetString(), url->value.GetStringLength()}, *size};
    return true;
}

// The optional "chunk_pack" of a file: an object with texts "url" and "index_url", an
// "index_sha256" of 64 hexadecimal digits and a whole-number "index_size" when present.
bool readChunkPackRef(const rapidjson::Value& file, std::optional<updater::ChunkPackRef>& pack) {
    const auto found = file.FindMember("chunk_pack");
    if (found == file.MemberEnd())
        return true;
    const rapidjson::Value& value = found->value;
    const auto refuse = [] {
        LOG_WARNING << "chunk_pack is not an object with a url, an index_url, an index_sha256 "
                       "and an index_size";
        return false;
    };
    if (!value.IsObject())
        return refuse();
    const auto url = value.FindMember("url");
    const auto indexUrl = value.FindMember("index_url");
    const auto sha256 = value.FindMember("index_sha256");
    const auto size = value.FindMember("index_size");
    if (url == value.MemberEnd() || !url->value.IsString() || indexUrl == value.MemberEnd() ||
        !indexUrl->value.IsString() || sha256 == value.MemberEnd() || !sha256->value.IsString() ||
        !isSha256Text({sha256->value.GetString(), sha256->value.GetStringLength()}) ||
        size == value.MemberEnd() || !size->value.IsUint64())
        return refuse();
    updater::ChunkPackRef ref;
    ref.url.assign(url->value.GetString(), url->value.GetStringLength());
    ref.indexUrl.assign(indexUrl->value.GetString(), indexUrl->value.GetStringLength());
    ref.indexSha256.assign(sha256->value.GetString(), sha256->value.GetStringLength());
    for (char& c : ref.indexSha256)
        if (c >= 'A' && c <= 'F')
            c = static_cast<char>(c - 'A' + 'a');
    ref.indexSize = size->value.GetUint64();
    pack = std::move(ref);
    return true;
}

// The optional "deltas" of a file: an array of at most kMaxDeltasPerFile objects, each with a
// "base" of 64 hexadecimal digits, whole numbers "base_size" and "size", and a string "url".
bool readDeltas(const rapidjson::Value& file, std::vector<updater::DeltaRef>& deltas) {
    const auto found = file.FindMember("deltas");
    if (found == file.MemberEnd())
        return true;
    const rapidjson::Value& value = found->value;
    const auto refuse = [] {
        LOG_WARNING << "deltas is not an array of objects with a base, a base_size, a url and a "
                       "size";
        return false;
    };
    if (!value.IsArray() || value.Size() > kMaxDeltasPerFile)
        return refuse();
    for (const rapidjson::Value& item : value.GetArray()) {
        if (!item.IsObject())
            return refuse();
        const auto base = item.FindMember("base");
        const auto baseSize = item.FindMember("base_size");
        const auto url = item.FindMember("url");
        const auto size = item.FindMember("size");
        if (base == item.MemberEnd() || !base->value.IsString() ||
            !isSha256Text({base->value.GetString(), base->value.GetStringLength()}) ||
            baseSize == item.MemberEnd() || !baseSize->value.IsUint64() ||
            url == item.MemberEnd() || !url->value.IsString() || size == item.MemberEnd() ||
            !size->value.IsUint64())
            return refuse();
        updater::DeltaRef ref;
        ref.baseSha256.assign(base->value.GetString(), base->value.GetStringLength());
        for (char& c : ref.baseSha256)
            if (c >= 'A' && c <= 'F')
                c = static_cast<char>(c - 'A' + 'a');
        ref.baseSize = baseSize->value.GetUint64();
        ref.url.assign(url->value.GetString(), url->value.GetStringLength());
        ref.size = size->value.GetUint64();
        deltas.push_back(std::move(ref));
    }
    return true;
}

// The optional "rollout" of a list: an object with texts "release_id" and "list", a
// "sha256" of 64 hexadecimal digits, a whole "percent" up to 100 and a boolean "halted".
// Anything else marks the envelope malformed.
void readRollout(const rapidjson::Value& document, std::optional<updater::ListRollout>& rollout,
                 bool& malformed) {
    const auto found = document.FindMember("rollout");
    if (found == document.MemberEnd())
        return;
    const rapidjson::Value& value = found->value;
    // MemberEnd() is only defined on an object: asked first.
    if (!value.IsObject()) {
        malformed = true;
        return;
    }
    updater::ListRollout read;
    const auto id = value.FindMember("release_id");
    const auto list = value.FindMember("list");
    const auto percent = value.FindMember("percent");
    const auto halted = value.FindMember("halted");
    if (id == value.MemberEnd() || !id->value.IsString() || list == value.MemberEnd() ||
        !list->value.IsString() || !value.HasMember("sha256") || !readSha256(value, read.sha256) ||
        percent == value.MemberEnd() || !percent->value.IsUint() ||
        percent->value.GetUint() > 100 || halted == value.MemberEnd() || !halted->value.IsBool()) {
        malformed = true;
        return;
    }
    read.releaseId.assign(id->value.GetString(), id->value.GetStringLength());
    read.list.assign(list->value.GetString(), list->value.GetStringLength());
    read.percent = percent->value.GetUint();
    read.halted = halted->value.GetBool();
    rollout = std::move(read);
}

bool readFileEntry(const rapidjson::Value& file, updater::FileEntry& entry) {
    if (!file.IsObject()) {
        LOG_WARNING << "file entry is not an object";
        return false;
    }
    if (!readFlag(file, "may_be_modified", entry.mayBeModified) ||
        !readFlag(file, "may_be_removed", entry.mayBeRemoved) ||
        !readFlag(file, "should_be_removed", entry.shouldBeRemoved) ||
        !readSize(file, entry.size) || !readSha256(file, entry.sha256) ||
        !readChunks(file, "chunks", entry.chunks) || !readChunks(file, "blocks", entry.blocks) ||
        !readCompressed(file, entry.zstd) || !readChunkPackRef(file, entry.chunkPack) ||
        !readDeltas(file, entry.deltas))
        return false;
    readString(file, "url", entry.url);
    readString(file, "filename", entry.filename);
    readString(file, "md5", entry.md5);
    readString(file, "access_mode", entry.accessMode);
    return true;
}

}  // namespace

std::optional<updater::UpdateList> readUpdateList(std::string_view answer, AnswerStatus& status) {
    rapidjson::Document document;
    const rapidjson::Value* response = answerResponse(answer, document, status);
    if (!response)
        return std::nullopt;
    updater::UpdateList list;
    readEnvelopeText(document, "product", list.product, list.envelopeMalformed);
    readEnvelopeText(document, "branch", list.branch, list.envelopeMalformed);
    readEnvelopeNumber(document, "version", list.version, list.envelopeMalformed);
    readEnvelopeNumber(document, "published", list.published, list.envelopeMalformed);
    readEnvelopeNumber(document, "expires", list.expires, list.envelopeMalformed);
    readEnvelopeText(document, "release_id", list.releaseId, list.envelopeMalformed);
    readRollout(document, list.rollout, list.envelopeMalformed);
    if (const auto candidate = document.FindMember("rollout_candidate");
        candidate != document.MemberEnd()) {
        if (candidate->value.IsBool())
            list.rolloutCandidate = candidate->value.GetBool();
        else
            list.envelopeMalformed = true;
    }
    const rapidjson::Value* files = nullptr;
    if (readFlag(*response, "update_required", list.updateRequired))
        files = readArray(*response, "files");
    if (!files) {
        answerFormatChanged(status);
        return std::nullopt;
    }
    list.files.reserve(files->Size());
    for (const rapidjson::Value& file : files->GetArray()) {
        updater::FileEntry entry;
        if (!readFileEntry(file, entry)) {
            answerFormatChanged(status);
            return std::nullopt;
        }
        list.files.push_back(std::move(entry));
    }
    return list;
}

std::optional<updater::UpdateList> readUpdateList(std::string_view answer) {
    AnswerStatus status;
    return readUpdateList(answer, status);
}

}  // namespace net
