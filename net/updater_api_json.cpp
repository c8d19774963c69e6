/*
 * Sends the updater's requests through the one client http_ and delivers the answers as lists,
 * signatures, bytes in memory or files on disk. A request first sets the client's limits, then
 * runs, then reads back what the client or a sink holds. File bodies pass through a chain of sinks
 * that may decompress, patch or check them before FileSink writes them. The steps keep a fixed
 * order: open the file, request, report an empty body, ask whether the content was complete,
 * close, and only then take the digest and size.
 */
#include "net/updater_api_json.h"

#include <algorithm>
#include <iterator>
#include <optional>
#include <system_error>
#include <utility>
#include <vector>

#include "app/clock.h"
#include "app/log.h"
#include "net/answer_limits.h"
#include "net/build_settings.h"
#include "net/chunk_check_sink.h"
#include "net/chunk_pack_sink.h"
#include "net/delta_sink.h"
#include "net/file_sink.h"
#include "net/range_bytes_sink.h"
#include "net/servers_list_reader.h"
#include "net/update_list_reader.h"
#include "net/url_for_log.h"
#include "net/zstd_decode_sink.h"
#include "platform/file_names.h"
#include "platform/remove_entry.h"

namespace {

// Fifteen minutes for one transfer, set by prepareFileRequest for files, deltas and ranges; the
// list and signature requests do not set it.
constexpr int kFileTimeoutSeconds = 900;

using net::kMaxAnswerBytes;

// A signature is 64 bytes; anything much longer is not one and is not kept.
constexpr std::size_t kMaxSignatureBytes = 4096;

}  // namespace

UpdaterAPIJson::UpdaterAPIJson(std::string serviceBaseUrl)
    : serviceBaseUrl_(std::move(serviceBaseUrl)) {}

std::string UpdaterAPIJson::defaultServiceBaseUrl() {
    return net::serviceBaseUrl();
}

bool UpdaterAPIJson::requestGetUpdateServersList(std::vector<std::string>& servers) {
    http_.setMaxBodySize(kMaxAnswerBytes);
    http_.setAcceptEncoding(true);
    if (!http_.requestGET(serviceBaseUrl_ + "/api/v1/update_servers_list.json")) {
        LOG_INFO << "failed";
        return false;
    }
    std::optional<std::vector<std::string>> read = net::readServersList(http_.responseBody());
    if (!read)
        return false;
    // Appended to what the caller already holds, without looking for duplicates. The failure paths
    // above leave servers as it was.
    servers.insert(servers.end(), std::make_move_iterator(read->begin()),
                   std::make_move_iterator(read->end()));
    return true;
}

bool UpdaterAPIJson::requestCheckVersionGetUpdateList(const std::string& serverBaseUrl,
                                                      const std::string& product,
                                                      const std::string& version,
                                                      const std::string& branch,
                                                      updater::UpdateList& list) {
    if (!requestUpdateListBytes(serverBaseUrl, product, version, branch))
        return false;
    std::optional<updater::UpdateList> read = net::readUpdateList(http_.responseBody());
    if (!read)
        return false;
    // Replaced only once the whole answer has been understood, so a failed check leaves the
    // caller's earlier list untouched.
    list = std::move(*read);
    return true;
}

// Leaves the answer in http_.responseBody(), where requestCheckVersionGetUpdateList picks it up.
// It has to be read before another request runs on the same client.
bool UpdaterAPIJson::requestUpdateListBytes(const std::string& serverBaseUrl,
                                            const std::string& product, const std::string& version,
                                            const std::string& branch) {
    http_.setMaxBodySize(kMaxAnswerBytes);
    http_.setAcceptEncoding(true);
    if (!http_.requestGET(serverBaseUrl + "/updater/check_update.json" +
                          checkUpdateQuery(product, version, branch))) {
        LOG_INFO << "failed";
        return false;
    }
    return true;
}

// Repeats the list's own query, so the signature asked for belongs to the same product, version
// and branch. The bytes are only fetched here, not verified, and signature keeps its value when
// the request fails.
bool UpdaterAPIJson::requestListSignature(const std::string& serverBaseUrl,
                                          const std::string& product, const std::string& version,
                                          const std::string& branch, std::string& signature) {
    http_.setMaxBodySize(kMaxSignatureBytes);
    http_.setAcceptEncoding(false);
    if (!http_.requestGET(serverBaseUrl + "/updater/check_update.json.sig" +
                          checkUpdateQuery(product, version, branch)))
        return false;
    signature = http_.responseBody();
    return true;
}

bool UpdaterAPIJson::measureServer(const std::string& url, std::int64_t& milliseconds,
                                   long limitMs) {
    const std::uint64_t start = app::microsecondsNow();
    const bool ok = http_.requestDummy(url, limitMs);
    const std::uint64_t end = app::microsecondsNow();
    // Written after a failure too, so the returned value has to be looked at first. The division
    // drops the rest: 1999 microseconds give 1, and anything under 1000 gives 0.
    milliseconds = static_cast<std::int64_t>((end - start) / 1000);
    return ok;
}

void UpdaterAPIJson::prepareFileRequest(std::optional<std::uint64_t> maxBytes) {
    http_.setTimeout(kFileTimeoutSeconds);
    // The build's limit holds even against a larger maxBytes. With a limit of 1000, a maxBytes of
    // 5000 gives 1000, 300 gives 300 and 0 gives 1.
    std::uint64_t cap = net::maxDownloadBytes();
    // An empty file still gets a limit (0 would mean none); one byte more fails its digest.
    if (maxBytes)
        cap = std::min(cap, std::max<std::uint64_t>(*maxBytes, 1));
    http_.setMaxBodySize(cap);
    // The digest is of the file as published: a body is taken only as it is.
    http_.setAcceptEncoding(false);
}

bool UpdaterAPIJson::requestFile(const std::string& url, const std::filesystem::path& destination,
                                 std::string& md5Hex, std::optional<std::uint64_t> maxBytes) {
    // Everything but maxBytes keeps FileRequest's defaults, the digest kind included, so a change
    // of that default changes what lands in md5Hex.
    net::FileRequest request;
    request.maxBytes = maxBytes;
    net::FileResult result;
    if (!requestFile(url, destination, request, result))
        return false;
    md5Hex = std::move(result.digestHex);
    return true;
}

namespace {

// The name is known in advance: what stands there is written only when it is a file of ours
// alone. A link, a second name of a file elsewhere (a hard link), a FIFO or a folder is
// removed, and the download starts over.
void removeForeignEntry(const std::filesystem::path& destination) {
    if (platform::entryKind(destination) != platform::EntryKind::kMissing &&
        !platform::isSoleRegularFile(destination)) {
        LOG_INFO << "not a file of the updater's under a download's name: removed";
        platform::removeEntry(destination);
    }
}

}  // namespace

bool UpdaterAPIJson::requestFile(const std::string& url, const std::filesystem::path& destination,
                                 const net::FileRequest& request, net::FileResult& result) {
    // The frame's decompressed size needs maxBytes as its limit, and a range counts bytes of the
    // plain file. So compressedBytes is ignored when maxBytes is absent or a range is asked for.
    if (request.compressedBytes && request.maxBytes && !request.range)
        return requestFileCompressed(url, destination, request, result);
    prepareFileRequest(request.maxBytes);
    if (request.range)
        return requestFileRange(url, destination, request, result);
    // Without the file's size there is no telling a partial file from a complete or overlong one,
    // so resuming needs maxBytes.
    const bool resume = request.resume && request.maxBytes;
    std::uint64_t kept = 0;
    // Has to come before the size is read: otherwise the length of a link's target could be taken
    // for bytes kept from an earlier download.
    removeForeignEntry(destination);
    if (resume) {
        std::error_code error;
        if (std::filesystem::is_regular_file(destination, error))
            kept = std::filesystem::file_size(destination, error);
        // On an error file_size returns the largest value of its type, which must not be used as
        // an offset.
        if (error)
            kept = 0;
        if (kept > *request.maxBytes) {
            LOG_INFO << "a partial download longer than its file: starting over";
            kept = 0;
        }
    }
    // With a maxBytes of 1000, 400 kept bytes are continued from byte 400, 1000 are opened without
    // any request, and 1200 were set to 0 above and start over.
    FileSink sink(destination, request.digest, request.maxBytes);
    bool ok = kept > 0 ? sink.openToResume(kept) : sink.open();
    result.unwritable = !ok;
    // This value stands only when no request is sent; after one, the sink decides whether its
    // bytes are worth keeping.
    bool keep = resume && ok;
    // A partial file that already has every byte needs no request: its digest decides.
    if (ok && !(kept > 0 && kept == *request.maxBytes)) {
        if (kept > 0) {
            LOG_INFO << "resuming " << net::urlForLog(url) << " from byte " << kept;
            http_.setRangeFrom(kept);
        }
        ok = http_.requestGET(url, sink);
        // An empty body reaches the sink only here, a failing status's too (a 416 tells the
        // kept bytes are of no use).
        if (!sink.begun() && http_.lastHttpCode() != 0) {
            // Runs after a failed request as well, so that the sink knows the status before
            // keepable() is asked. It can turn ok to false, but never a failure into a success.
            const bool begun = sink.begin(http_.lastHttpCode(), std::string());
            ok = ok && begun;
        }
        keep = resume && sink.keepable();
    }
    // close() stands on the left so that it runs even when ok is already false; the file must be
    // closed before it is removed or its digest is read.
    ok = sink.close() && ok;
    result.diskFull = sink.diskFull();
    if (!ok) {
        // A partial file is never left behind for the caller to mistake for a download, but
        // one kept for resuming.
        if (!keep) {
            // The overload with an error code does not throw, and a file that is already gone
            // counts as removed.
            std::error_code ignored;
            std::filesystem::remove(destination, ignored);
        }
        return false;
    }
    // The digest is handed over, not compared here: the caller has to hold it against the expected
    // one before using the file.
    result.digestHex = sink.digestHex();
    result.bytes = sink.fileBytes();
    return true;
}

bool UpdaterAPIJson::requestFileCompressed(const std::string& url,
                                           const std::filesystem::path& destination,
                                           const net::FileRequest& request,
                                           net::FileResult& result) {
    // The body is capped by the frame's size, what it decompresses to by the file's.
    prepareFileRequest(request.compressedBytes);
    removeForeignEntry(destination);
    // Opened from the start even when resuming is allowed, because a length of decompressed bytes
    // gives no position inside the frame. What is kept after a failure can be continued later by a
    // plain request, whose offsets count the file's own bytes.
    FileSink sink(destination, request.digest, request.maxBytes);
    net::ZstdDecodeSink decoder(sink, *request.maxBytes);
    bool ok = sink.open();
    result.unwritable = !ok;
    if (ok) {
        ok = http_.requestGET(url, decoder);
        // An empty body reaches the sink only here, a failing status's too.
        if (!sink.begun() && http_.lastHttpCode() != 0) {
            // Goes through the decoder, the first sink of the chain, just as a body would.
            const bool begun = decoder.begin(http_.lastHttpCode(), std::string());
            ok = ok && begun;
        }
        // A transfer can end without an error while the frame still expects data, so its end has
        // to be asked for separately.
        if (ok && !decoder.complete()) {
            LOG_WARNING << "the compressed body ended inside its frame";
            ok = false;
        }
    }
    ok = sink.close() && ok;
    result.diskFull = sink.diskFull();
    // Lets the caller tell a frame that was refused from a transfer that failed.
    result.badFrame = decoder.refused();
    if (!ok) {
        // What was decompressed is a beginning of the file, worth resuming from, unless the
        // frame itself was refused.
        if (!request.resume || !sink.keepable() || decoder.refused()) {
            std::error_code ignored;
            std::filesystem::remove(destination, ignored);
        }
        return false;
    }
    result.digestHex = sink.digestHex();
    result.bytes = sink.fileBytes();
    return true;
}

// Writes one part of the file. Bytes go from the pack's sink to the chunk check to the file, from
// the check to the file, or straight to the file, depending on what the request carries.
// requestFile has already called prepareFileRequest.
bool UpdaterAPIJson::requestFileRange(const std::string& url,
                                      const std::filesystem::path& destination,
                                      const net::FileRequest& request, net::FileResult& result) {
    FileSink sink(destination, request.digest, request.maxBytes);
    ChunkCheckSink checked(sink, request.rangeChunks, request.rangeCopy);
    const bool checkChunks = !request.rangeChunks.empty();
    // Each chunk of the range needs its place in the pack: 3 range chunks with 2 packed ones are
    // fetched as plain bytes. The test also guarantees that back() and the first element exist
    // below.
    const bool packed = checkChunks && request.packedChunks.size() == request.rangeChunks.size();
    // Built in every case, with an empty chunk list when unused, since first may refer to it and
    // its rangeIgnored() is asked at the end.
    net::ChunkPackSink pack(checked, packed ? request.rangeChunks : std::vector<net::FileChunk>(),
                            request.packedChunks, request.maxBytes.value_or(0), request.packSize);
    ResponseSink& first = packed        ? static_cast<ResponseSink&>(pack)
                          : checkChunks ? static_cast<ResponseSink&>(checked)
                                        : sink;
    bool ok = sink.openForRange(*request.range);
    result.unwritable = !ok;
    if (ok) {
        if (packed) {
            // The pack's bytes of these chunks; what the file gets is checked as the range's.
            const net::PackedChunk& last = request.packedChunks.back();
            // Replaces the cap set from maxBytes. The packed chunks must be in ascending order, as
            // one request spans them: with 50 bytes stored at offset 100 and 30 at 150, the cap is
            // 150 + 30 - 100 = 80 and the range is 100 to 179, both ends included.
            http_.setMaxBodySize(last.offset + last.storedLength - request.packedChunks[0].offset);
            http_.setRange(request.packedChunks[0].offset, last.offset + last.storedLength - 1);
        } else {
            http_.setRange(request.range->first, request.range->last);
        }
        ok = http_.requestGET(url, first);
        // An empty body reaches the sink only here (a range is never empty: refused).
        if (ok && !sink.begun())
            ok = first.begin(http_.lastHttpCode(), std::string());
        // A short body whose chunks were right so far raises no error by itself; only this
        // question finds the ones that never came.
        if (ok && checkChunks && !checked.allChecked()) {
            LOG_WARNING << "the range ended before its last chunk";
            ok = false;
        }
    }
    ok = sink.close() && ok;
    // Either stage may be the one that notices, because the pack's sink can refuse an answer
    // before the file's sink sees it.
    result.rangeIgnored = sink.rangeIgnored() || pack.rangeIgnored();
    result.diskFull = sink.diskFull();
    // The destination stays in place, unlike after a failed delta.
    if (!ok)
        return false;
    result.bytes = sink.fileBytes();
    // Tells the caller that digestHex was not filled: only a part was written, so a digest of the
    // whole file has to be made separately.
    result.whole = false;
    return true;
}

// Rebuilds the file from base and the downloaded delta. deltaBytes limits the body, fileBytes the
// rebuilt file, and the bytes behind base must stay valid until the call returns.
bool UpdaterAPIJson::requestDelta(const std::string& url, std::uint64_t deltaBytes,
                                  std::string_view base, std::uint64_t fileBytes,
                                  const std::filesystem::path& destination,
                                  net::FileResult& result) {
    prepareFileRequest(deltaBytes);
    // The same rule as removeForeignEntry: opening a link or a hard link for writing would change
    // a file elsewhere.
    if (platform::entryKind(destination) != platform::EntryKind::kMissing &&
        !platform::isSoleRegularFile(destination))
        platform::removeEntry(destination);
    FileSink file(destination, net::DigestKind::kSha256, fileBytes);
    DeltaSink delta(file, base, fileBytes);
    bool ok = file.open();
    result.unwritable = !ok;
    if (ok) {
        ok = http_.requestGET(url, delta);
        // begin() stands before ok so that it runs after a failed request too.
        if (!file.begun() && http_.lastHttpCode() != 0)
            ok = delta.begin(http_.lastHttpCode(), std::string()) && ok;
        if (ok && !delta.complete()) {
            LOG_WARNING << "the delta " << net::urlForLog(url) << " ended before its frame did";
            ok = false;
        }
    }
    ok = file.close() && ok;
    result.diskFull = file.diskFull();
    // A delta is not resumed, so a partly rebuilt file is always removed.
    if (!ok) {
        std::error_code ignored;
        std::filesystem::remove(destination, ignored);
        return false;
    }
    result.digestHex = file.digestHex();
    result.bytes = file.fileBytes();
    return true;
}

bool UpdaterAPIJson::requestSmallFile(const std::string& url, std::uint64_t maxBytes,
                                      std::string& body) {
    // maxBytes is an upper limit, not an expected length: a shorter body is accepted, and body
    // changes only on success.
    prepareFileRequest(maxBytes);
    if (!http_.requestGET(url))
        return false;
    body = http_.responseBody();
    return true;
}

bool UpdaterAPIJson::requestRangeBytes(const std::string& url, const net::ByteRange& range,
                                       std::uint64_t total, std::string& bytes,
                                       bool& rangeIgnored) {
    rangeIgnored = false;
    // Both ends are included, so a total of 100 allows 0 to 99 but refuses 50 to 100. With a total
    // of 0 every range is refused.
    if (range.first > range.last || range.last >= total) {
        LOG_WARNING << "a range outside its file";
        return false;
    }
    // The cap is the whole file's size, not the range's; whether the range came in full is for the
    // sink to say.
    prepareFileRequest(total);
    RangeBytesSink sink(range, total);
    http_.setRange(range.first, range.last);
    bool ok = http_.requestGET(url, sink);
    // A range is never empty: an answer without a body is not one.
    if (ok && !sink.begun())
        ok = sink.begin(http_.lastHttpCode(), std::string());
    // Set before the failure return, so the caller learns that the server ignored the range even
    // though no bytes are given.
    rangeIgnored = sink.rangeIgnored();
    if (!ok || !sink.complete())
        return false;
    bytes = std::move(sink.bytes());
    return true;
}

std::string UpdaterAPIJson::checkUpdateQuery(const std::string& product, const std::string& version,
                                             const std::string& branch) const {
    const std::pair<const char*, const std::string*> parameters[] = {
        {"product", &product}, {"version", &version}, {"branch", &branch}};
    // The first pair gets a question mark, later ones an ampersand: product "a b", version "1" and
    // an empty branch give ?product=a%20b&version=1&branch= with the empty parameter still sent.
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
    // curl allocates the text and CurlString owns it. For an empty value the length is 0, which
    // makes curl measure the text itself; data() ends in a null character, so the result is empty.
    // A null result becomes an empty string as well.
    const net::CurlString escaped(
        curl_easy_escape(nullptr, value.data(), static_cast<int>(value.size())));
    return escaped ? std::string(escaped.get()) : std::string();
}
