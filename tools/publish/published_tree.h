#pragma once
// Where things live in a published tree. The dev service and nginx.conf read the same layout:
//
//   api/v1/update_servers_list.json                 the server list
//   updater/check_update/<product>/<branch>.json    a branch's file list; product and branch
//                                                   percent-encoded as the updater sends them
//   updater/check_update/<product>/<branch>.json.sig
//                                                   its detached signature, when signed
//   files/<first two md5 digits>/<md5>              file contents, stored once by MD5
//   files/<first two md5 digits>/<sha256>.chunks    the chunk index of a large file, beside it
//   files/<first two md5 digits>/<sha256>.blocks    the block sums of its chunks, beside it
//   files/<first two md5 digits>/<md5>.zst          the content as one zstd frame, when that
//                                                   saves enough
//   files/<first two md5 digits>/<sha256>.pack      a large file's chunks, each compressed on
//   files/<first two md5 digits>/<sha256>.packindex its own, and the index of that pack
//   files/<first two md5 digits>/<base>-<sha256>.delta
//                                                   a delta to it from an earlier version
//   updater/rollout/<sha256>.json (+ .sig)          a staged rollout's candidate list
//   updater/keys.json, updater/keys.json.sig        the current keys document and its
//                                                   root signatures
//   updater/keys/<version>.json (+ .sig)            every keys document signed for the tree
//   nginx.conf                                      serves the above
//   .publish/lock                                   held by the run writing the tree
//   .publish/tmp/                                   files being written (never served)
//   .publish/history/<product>/<branch>/<n>.<id>.json
//                                                   every file list published for a branch,
//                                                   n counting up from 1 (and its .sig)
//
// Files are stored by content: branches and releases that share a file share one copy, a
// published file never changes under a running download, and publishing a branch never
// touches what another branch's list refers to.

#include <cstdint>
#include <filesystem>
#include <string>

namespace publish {

// The product a command publishes without --product; the Windows updater asks for it.
inline constexpr const char* kDefaultProduct = "player-win";

// The product value the updater sends for a branch: the product itself for "release", the
// MD5 of the product followed by "_brumewell" for every other branch.
std::string productForBranch(const std::string& branch,
                             const std::string& product = kDefaultProduct);

// A product name --product accepts: letters, digits, '.', '_' and '-', at most 64.
bool isValidProductName(const std::string& product);

// libcurl's percent-encoding, as the updater applies it to the query values.
std::string escapeQueryValue(const std::string& value);

std::filesystem::path serverListPath(const std::filesystem::path& tree);
std::filesystem::path manifestPath(const std::filesystem::path& tree, const std::string& branch,
                                   const std::string& product = kDefaultProduct);
// The detached signature beside a file list (live or in the history): its name + ".sig".
std::filesystem::path signaturePath(const std::filesystem::path& list);
// The current keys document (its signatures at signaturePath()).
std::filesystem::path keysDocumentPath(const std::filesystem::path& tree);
// The folder of every keys document, and the one of a version in it.
std::filesystem::path keysFolder(const std::filesystem::path& tree);
std::filesystem::path keysDocumentPath(const std::filesystem::path& tree, std::uint64_t version);
std::filesystem::path nginxConfigPath(const std::filesystem::path& tree);
std::filesystem::path workFolder(const std::filesystem::path& tree);
std::filesystem::path lockPath(const std::filesystem::path& tree);
std::filesystem::path temporaryFolder(const std::filesystem::path& tree);
std::filesystem::path historyRoot(const std::filesystem::path& tree);
std::filesystem::path historyFolder(const std::filesystem::path& tree, const std::string& branch,
                                    const std::string& product = kDefaultProduct);
// The folder of every branch's live list (updater/check_update).
std::filesystem::path liveListsRoot(const std::filesystem::path& tree);

// Relative, '/'-separated: "files/ab/ab12...".
std::string storedFileName(const std::string& md5);
// "files/<first two md5 digits>/<sha256>.chunks": a chunk index, beside its file's content.
std::string storedChunkIndexName(const std::string& md5, const std::string& sha256);
// "files/<first two md5 digits>/<sha256>.blocks": the block sums of its chunks, beside it.
std::string storedBlockSumsName(const std::string& md5, const std::string& sha256);
// "files/<first two md5 digits>/<md5>.zst": the content compressed, beside it.
std::string storedCompressedName(const std::string& md5);
// "files/<first two md5 digits>/<sha256>.pack" and ".packindex": a chunk pack and its index.
std::string storedChunkPackName(const std::string& md5, const std::string& sha256);
std::string storedChunkPackIndexName(const std::string& md5, const std::string& sha256);

// "files/<first two md5 digits>/<base sha256>-<sha256>.delta": a delta from the version of a
// file whose SHA-256 is base to the content of md5 and sha256, beside that content.
std::string storedDeltaName(const std::string& md5, const std::string& base,
                            const std::string& sha256);

// A tree that brumewell-publish wrote before (it has a server list or its work folder).
bool isPublishedTree(const std::filesystem::path& tree);

}  // namespace publish
