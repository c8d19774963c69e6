#pragma once
// The two requests of the update service, the server probe and file downloads (whole,
// resumed, ranged), over one HTTP client of its own. The answers' formats are read by
// net/update_list_reader.h and net/servers_list_reader.h.
// Each network task owns one instance and calls it on its pool thread only; every call
// blocks, logs what went wrong and answers false on any failure. interrupt() (any thread)
// aborts a running transfer.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "net/curl_handle_pool.h"
#include "net/curl_helper.h"
#include "net/curl_listener.h"
#include "net/file_request.h"
#include "net/update_list.h"

class UpdaterAPIJson {
public:
    // serviceBaseUrl: where the server list is asked for; the build's setting by default.
    explicit UpdaterAPIJson(std::string serviceBaseUrl = defaultServiceBaseUrl());

    // GET <service>/api/v1/update_servers_list.json; appends the servers' base URLs in the
    // order of the answer. Elements that are not strings are skipped with a warning.
    bool requestGetUpdateServersList(std::vector<std::string>& servers);

    // GET <serverBaseUrl>/updater/check_update.json?product=..&version=..&branch=.. with
    // percent-encoded values; fills list (passed empty). An element of "files" that is not an
    // object, a flag present with another type than a JSON boolean, a "size" that is not a
    // whole number, or a "sha256" that is not 64 hexadecimal digits (either case; kept in
    // lower case) fails the whole request and list stays unchanged: a partly understood
    // release must not be applied. A missing flag reads as true.
    bool requestCheckVersionGetUpdateList(const std::string& serverBaseUrl,
                                          const std::string& product, const std::string& version,
                                          const std::string& branch, updater::UpdateList& list);

    // The same request, read by nobody: the answer's bytes stay in responseBody() for a check
    // of its signature before net::readUpdateList reads them.
    bool requestUpdateListBytes(const std::string& serverBaseUrl, const std::string& product,
                                const std::string& version, const std::string& branch);

    // GET <serverBaseUrl>/updater/check_update.json.sig with the version check's query: the
    // detached signature of the file list, its raw bytes into signature. Taken only as it is
    // (no content encoding) and at most a few kilobytes.
    bool requestListSignature(const std::string& serverBaseUrl, const std::string& product,
                              const std::string& version, const std::string& branch,
                              std::string& signature);

    // Times a probe (requestDummy, given up after limitMs) of url; milliseconds is stored
    // even when the probe fails.
    bool measureServer(const std::string& url, std::int64_t& milliseconds,
                       long limitMs = CURLHelper::kDummyLimitMs);

    // The streaming download: GET with the 900-second limit (it stays for later requests),
    // the body written into destination (created or truncated) as it arrives while its MD5 is
    // computed; the listener hears every chunk. Memory use does not depend on the file's
    // size. On success md5Hex holds the 32 lower-case hex digits of what was written; the
    // caller compares it with the expected value. On failure destination is deleted.
    // A body longer than maxBytes (when given) or the build's limit fails, and so does one
    // that arrives content-encoded: no encoding is asked for.
    bool requestFile(const std::string& url, const std::filesystem::path& destination,
                     std::string& md5Hex, std::optional<std::uint64_t> maxBytes = {});

    // The same, with the digest the request names, and resumable: with request.resume and
    // request.maxBytes, the bytes destination already holds are hashed and only the rest is
    // asked for (none when they are already maxBytes); a partial file longer than maxBytes,
    // an answer of the whole file (200), a 416 or a 206 for another range start over. A
    // failed resumable transfer leaves what arrived in destination, unless the answer showed
    // it is not the content's beginning. The caller compares result with the expected file.
    // With request.range (see net/file_request.h) only those bytes are asked for; a failure
    // then leaves destination to the caller. With request.compressedBytes the body is the
    // file as one zstd frame, decompressed while it streams (see net/file_request.h). A
    // destination that cannot be opened fails before any request, with result.unwritable.
    bool requestFile(const std::string& url, const std::filesystem::path& destination,
                     const net::FileRequest& request, net::FileResult& result);

    // A delta of a file (net/delta_sink.h): GET url, whose body may be at most deltaBytes,
    // decoded against base while it streams into destination (created or truncated), which
    // must come out as exactly fileBytes; result gets their SHA-256 and length. A status other
    // than 200, a body beyond deltaBytes or one the decoder refuses fails, with destination
    // deleted. base must stay unchanged in memory for the call. The caller compares result
    // with the expected file.
    bool requestDelta(const std::string& url, std::uint64_t deltaBytes, std::string_view base,
                      std::uint64_t fileBytes, const std::filesystem::path& destination,
                      net::FileResult& result);

    // A small file into memory (body), as a download takes it: unencoded, at most maxBytes
    // (a longer body fails). Status 200 only.
    bool requestSmallFile(const std::string& url, std::uint64_t maxBytes, std::string& body);

    // Bytes range.first..range.last of a resource of total bytes into memory (bytes), taken
    // only from a 206 for exactly that range (net/range_bytes_sink.h); unencoded. rangeIgnored
    // tells that the server answered with the whole resource instead (refused at once).
    bool requestRangeBytes(const std::string& url, const net::ByteRange& range, std::uint64_t total,
                           std::string& bytes, bool& rangeIgnored);

    // The client's settings and state, as CURLHelper has them (see net/curl_helper.h).
    void useHandlesFrom(std::shared_ptr<net::CurlHandlePool> pool) {
        http_.useHandlesFrom(std::move(pool));
    }
    void interrupt() { http_.interrupt(); }
    void setListener(CURLListener* listener) { http_.setListener(listener); }
    const std::string& responseBody() const { return http_.responseBody(); }
    CURLcode lastResult() const { return http_.lastResult(); }
    long lastHttpCode() const { return http_.lastHttpCode(); }
    // The transfers themselves, for a request of another shape.
    CURLHelper& http() { return http_; }

    // Builds "?product=..&version=..&branch=.." with libcurl's escaping.
    std::string checkUpdateQuery(const std::string& product, const std::string& version,
                                 const std::string& branch) const;

    static std::string defaultServiceBaseUrl();

private:
    void prepareFileRequest(std::optional<std::uint64_t> maxBytes);
    // requestFile of a request.compressedBytes.
    bool requestFileCompressed(const std::string& url, const std::filesystem::path& destination,
                               const net::FileRequest& request, net::FileResult& result);
    // requestFile of a request.range.
    bool requestFileRange(const std::string& url, const std::filesystem::path& destination,
                          const net::FileRequest& request, net::FileResult& result);
    std::string escape(const std::string& value) const;

    CURLHelper http_;
    const std::string serviceBaseUrl_;
};
