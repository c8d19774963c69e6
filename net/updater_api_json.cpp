#include "net/updater_api_json.h"

#include <algorithm>
#include <optional>
#include <system_error>
#include <utility>

#include "app/clock.h"
#include "app/log.h"
#include "net/build_settings.h"
#include "net/file_sink.h"
#include "net/sha256.h"
#include "net/url_for_log.h"

namespace {

constexpr int kFileTimeoutSeconds = 900;

// The service's answers are small; a body beyond this is refused rather than kept in memory.
constexpr std::size_t kMaxAnswerBytes = 64 * 1024 * 1024;

// A signature is 64 bytes; anything much longer is not one and is not kept.
constexpr std::size_t kMaxSignatureBytes = 4096;

const rapidjson::Value* arrayMember(const rapidjson::Value& object, const char* name) {
    if (!object.IsObject())
        return nullptr;
    const auto found = object.FindMember(name);
    if (found == object.MemberEnd() || !found->value.IsArray())
        return nullptr;
    return &found->value;
}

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
        !net::isSha256Text({found->value.GetString(), found->value.GetStringLength()})) {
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

// The optional "chunks" of a file: an object with a string "url", a "sha256" of 64
// hexadecimal digits and a whole-number "size" when present.
bool readChunks(const rapidjson::Value& file, std::optional<updater::ChunkIndexRef>& chunks) {
    const auto found = file.FindMember("chunks");
    if (found == file.MemberEnd())
        return true;
    const rapidjson::Value& value = found->value;
    const auto refuse = [] {
        LOG_WARNING << "chunks is not an object with a url, a sha256 and a size";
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

}  // namespace

UpdaterAPIJson::UpdaterAPIJson(std::string serviceBaseUrl)
    : serviceBaseUrl_(std::move(serviceBaseUrl)) {}

std::string UpdaterAPIJson::defaultServiceBaseUrl() {
    return net::serviceBaseUrl();
}

bool UpdaterAPIJson::requestGetUpdateServersList(std::vector<std::string>& servers) {
    setMaxBodySize(kMaxAnswerBytes);
    setAcceptEncoding(true);
    if (!requestGET(serviceBaseUrl_ + "/api/v1/update_servers_list.json")) {
        LOG_INFO << "failed";
        return false;
    }
    return readServersList(servers);
}

const rapidjson::Value* UpdaterAPIJson::readEnvelope(rapidjson::Document& document) {
    if (!parseResponse(document)) {
        LOG_INFO << "failed";
        return nullptr;
    }
    const auto response = document.FindMember("response");
    if (response == document.MemberEnd()) {
        errorJsonFormatChanged();
        return nullptr;
    }
    return &response->value;
}

bool UpdaterAPIJson::readServersList(std::vector<std::string>& servers) {
    rapidjson::Document document;
    const rapidjson::Value* response = readEnvelope(document);
    if (!response)
        return false;
    const rapidjson::Value* list = arrayMember(*response, "servers");
    if (!list)
        return errorJsonFormatChanged();
    for (const rapidjson::Value& server : list->GetArray()) {
        if (!server.IsString()) {
            LOG_WARNING << "server entry is not a string, skipped";
            continue;
        }
        servers.emplace_back(server.GetString());
    }
    return true;
}

bool UpdaterAPIJson::requestCheckVersionGetUpdateList(const std::string& serverBaseUrl,
                                                      const std::string& product,
                                                      const std::string& version,
                                                      const std::string& branch,
                                                      updater::UpdateList& list) {
    return requestUpdateListBytes(serverBaseUrl, product, version, branch) && readUpdateList(list);
}

bool UpdaterAPIJson::requestUpdateListBytes(const std::string& serverBaseUrl,
                                            const std::string& product, const std::string& version,
                                            const std::string& branch) {
    setMaxBodySize(kMaxAnswerBytes);
    setAcceptEncoding(true);
    if (!requestGET(serverBaseUrl + "/updater/check_update.json" +
                    checkUpdateQuery(product, version, branch))) {
        LOG_INFO << "failed";
        return false;
    }
    return true;
}

bool UpdaterAPIJson::requestListSignature(const std::string& serverBaseUrl,
                                          const std::string& product, const std::string& version,
                                          const std::string& branch, std::string& signature) {
    setMaxBodySize(kMaxSignatureBytes);
    setAcceptEncoding(false);
    if (!requestGET(serverBaseUrl + "/updater/check_update.json.sig" +
                    checkUpdateQuery(product, version, branch)))
        return false;
    signature = responseBody();
    return true;
}

bool UpdaterAPIJson::readUpdateList(updater::UpdateList& list) {
    rapidjson::Document document;
    const rapidjson::Value* response = readEnvelope(document);
    if (!response)
        return false;
    readEnvelopeText(document, "product", list.product, list.envelopeMalformed);
    readEnvelopeText(document, "branch", list.branch, list.envelopeMalformed);
    readEnvelopeNumber(document, "version", list.version, list.envelopeMalformed);
    readEnvelopeNumber(document, "published", list.published, list.envelopeMalformed);
    readEnvelopeNumber(document, "expires", list.expires, list.envelopeMalformed);
    if (!readFlag(*response, "update_required", list.updateRequired))
        return errorJsonFormatChanged();
    const rapidjson::Value* files = arrayMember(*response, "files");
    if (!files)
        return errorJsonFormatChanged();

    std::vector<updater::FileEntry> entries;
    entries.reserve(files->Size());
    for (const rapidjson::Value& file : files->GetArray()) {
        if (!file.IsObject()) {
            LOG_WARNING << "file entry is not an object";
            return errorJsonFormatChanged();
        }
        updater::FileEntry entry;
        if (!readFlag(file, "may_be_modified", entry.mayBeModified) ||
            !readFlag(file, "may_be_removed", entry.mayBeRemoved) ||
            !readFlag(file, "should_be_removed", entry.shouldBeRemoved) ||
            !readSize(file, entry.size) || !readSha256(file, entry.sha256) ||
            !readChunks(file, entry.chunks))
            return errorJsonFormatChanged();
        readString(file, "url", entry.url);
        readString(file, "filename", entry.filename);
        readString(file, "md5", entry.md5);
        readString(file, "access_mode", entry.accessMode);
        entries.push_back(std::move(entry));
    }
    for (auto& entry : entries)
        list.files.push_back(std::move(entry));
    return true;
}

bool UpdaterAPIJson::measureServer(const std::string& url, std::int64_t& milliseconds,
                                   long limitMs) {
    const std::uint64_t start = app::microsecondsNow();
    const bool ok = requestDummy(url, limitMs);
    const std::uint64_t end = app::microsecondsNow();
    milliseconds = static_cast<std::int64_t>((end - start) / 1000);
    return ok;
}

void UpdaterAPIJson::prepareFileRequest(std::optional<std::uint64_t> maxBytes) {
    setTimeout(kFileTimeoutSeconds);
    std::uint64_t cap = net::maxDownloadBytes();
    // An empty file still gets a limit (0 would mean none); one byte more fails its digest.
    if (maxBytes)
        cap = std::min(cap, std::max<std::uint64_t>(*maxBytes, 1));
    setMaxBodySize(cap);
    // The digest is of the file as published: a body is taken only as it is.
    setAcceptEncoding(false);
}

bool UpdaterAPIJson::requestFile(const std::string& url, const std::filesystem::path& destination,
                                 std::string& md5Hex, std::optional<std::uint64_t> maxBytes) {
    net::FileRequest request;
    request.maxBytes = maxBytes;
    net::FileResult result;
    if (!requestFile(url, destination, request, result))
        return false;
    md5Hex = std::move(result.digestHex);
    return true;
}

bool UpdaterAPIJson::requestFile(const std::string& url, const std::filesystem::path& destination,
                                 const net::FileRequest& request, net::FileResult& result) {
    prepareFileRequest(request.maxBytes);
    if (request.range)
        return requestFileRange(url, destination, request, result);
    const bool resume = request.resume && request.maxBytes;
    std::uint64_t kept = 0;
    if (resume) {
        std::error_code error;
        // The name is known in advance: a link put there is never followed.
        if (std::filesystem::is_symlink(std::filesystem::symlink_status(destination, error)))
            std::filesystem::remove(destination, error);
        if (std::filesystem::is_regular_file(destination, error))
            kept = std::filesystem::file_size(destination, error);
        if (error)
            kept = 0;
        if (kept > *request.maxBytes) {
            LOG_INFO << "a partial download longer than its file: starting over";
            kept = 0;
        }
    }
    FileSink sink(destination, request.digest, request.maxBytes);
    bool ok = kept > 0 ? sink.openToResume(kept) : sink.open();
    bool keep = resume && ok;
    // A partial file that already has every byte needs no request: its digest decides.
    if (ok && !(kept > 0 && kept == *request.maxBytes)) {
        if (kept > 0) {
            LOG_INFO << "resuming " << net::urlForLog(url) << " from byte " << kept;
            setRangeFrom(kept);
        }
        ok = requestGET(url, sink);
        // An empty body reaches the sink only here.
        if (ok && !sink.begun())
            ok = sink.begin(lastHttpCode(), std::string());
        keep = resume && sink.keepable();
    }
    ok = sink.close() && ok;
    if (!ok) {
        // A partial file is never left behind for the caller to mistake for a download, but
        // one kept for resuming.
        if (!keep) {
            std::error_code ignored;
            std::filesystem::remove(destination, ignored);
        }
        return false;
    }
    result.digestHex = sink.digestHex();
    result.bytes = sink.fileBytes();
    return true;
}

bool UpdaterAPIJson::requestFileRange(const std::string& url,
                                      const std::filesystem::path& destination,
                                      const net::FileRequest& request, net::FileResult& result) {
    FileSink sink(destination, request.digest, request.maxBytes);
    bool ok = sink.openForRange(*request.range);
    if (ok) {
        setRange(request.range->first, request.range->last);
        ok = requestGET(url, sink);
        // An empty body reaches the sink only here (a range is never empty: refused).
        if (ok && !sink.begun())
            ok = sink.begin(lastHttpCode(), std::string());
    }
    ok = sink.close() && ok;
    if (!ok)
        return false;
    result.digestHex = sink.digestHex();
    result.bytes = sink.fileBytes();
    result.whole = sink.gotWholeFile();
    return true;
}

bool UpdaterAPIJson::requestSmallFile(const std::string& url, std::uint64_t maxBytes,
                                      std::string& body) {
    prepareFileRequest(maxBytes);
    if (!requestGET(url))
        return false;
    body = responseBody();
    return true;
}

std::string UpdaterAPIJson::checkUpdateQuery(const std::string& product, const std::string& version,
                                             const std::string& branch) const {
    const std::pair<const char*, const std::string*> parameters[] = {
        {"product", &product}, {"version", &version}, {"branch", &branch}};
    std::string query;
    for (const auto& [name, value] : parameters) {
        query += query.empty() ? '?' : '&';
        query += name;
        query += '=';
        query += escape(*value);
    }
    return query;
}

std::string UpdaterAPIJson::escape(const std::string& value) const {
    const net::CurlString escaped(
        curl_easy_escape(nullptr, value.data(), static_cast<int>(value.size())));
    return escaped ? std::string(escaped.get()) : std::string();
}
