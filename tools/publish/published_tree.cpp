/*
 * Turns a tree's root, a branch, a product or a content hash into the place where the matching
 * file lives. Functions returning a path start from the root given to them, while the stored*Name
 * functions return strings relative to it. Apart from isPublishedTree, which looks at the disk,
 * they only compute names and create nothing. Branch and product pass through productForBranch and
 * escapeQueryValue before they become part of a path.
 */
#include "tools/publish/published_tree.h"

#include <algorithm>
#include <system_error>

#include "net/curl_easy_handle.h"
#include "net/md5.h"

namespace publish {

// With product "player-win", branch "release" gives "player-win" and any other branch gives the
// MD5 of "player-win_brumewell". Those other branches therefore share one product folder and are
// told apart by the branch name in the path.
std::string productForBranch(const std::string& branch, const std::string& product) {
    if (branch == "release")
        return product;
    return net::md5Hex(product + "_brumewell");
}

// The empty check must come first, since front() on an empty string is undefined. Refusing a
// leading dot rules out "." and "..", and with no slash allowed the name stays a single path
// component. A name of 64 characters passes, one of 65 does not.
bool isValidProductName(const std::string& product) {
    return !product.empty() && product.size() <= 64 &&
           std::all_of(product.begin(), product.end(),
                       [](char c) {
                           return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                                  (c >= '0' && c <= '9') || c == '.' || c == '_' || c == '-';
                       }) &&
           product.front() != '.';
}

// A slash becomes %2F, so "a/b" stays one path component instead of opening a subfolder. libcurl
// returns null on failure, which comes back here as an empty string.
std::string escapeQueryValue(const std::string& value) {
    const net::CurlString escaped(
        curl_easy_escape(nullptr, value.data(), static_cast<int>(value.size())));
    return escaped ? std::string(escaped.get()) : std::string();
}

std::filesystem::path serverListPath(const std::filesystem::path& tree) {
    return tree / "api" / "v1" / "update_servers_list.json";
}

std::filesystem::path manifestPath(const std::filesystem::path& tree, const std::string& branch,
                                   const std::string& product) {
    // The parentheses join ".json" to the branch name before the path is built, as / binds tighter
    // than +.
    return tree / "updater" / "check_update" / escapeQueryValue(productForBranch(branch, product)) /
           (escapeQueryValue(branch) + ".json");
}

std::filesystem::path signaturePath(const std::filesystem::path& list) {
    std::filesystem::path signature = list;
    // += appends to the file name itself: "release.json" becomes "release.json.sig". The /
    // operator would add a component, and replace_extension would drop ".json".
    signature += ".sig";
    return signature;
}

std::filesystem::path keysDocumentPath(const std::filesystem::path& tree) {
    return tree / "updater" / "keys.json";
}

std::filesystem::path keysFolder(const std::filesystem::path& tree) {
    return tree / "updater" / "keys";
}

std::filesystem::path keysDocumentPath(const std::filesystem::path& tree, std::uint64_t version) {
    return keysFolder(tree) / (std::to_string(version) + ".json");
}

std::filesystem::path nginxConfigPath(const std::filesystem::path& tree) {
    return tree / "nginx.conf";
}

std::filesystem::path workFolder(const std::filesystem::path& tree) {
    return tree / ".publish";
}

std::filesystem::path lockPath(const std::filesystem::path& tree) {
    return workFolder(tree) / "lock";
}

std::filesystem::path temporaryFolder(const std::filesystem::path& tree) {
    return workFolder(tree) / "tmp";
}

std::filesystem::path historyRoot(const std::filesystem::path& tree) {
    return workFolder(tree) / "history";
}

// Uses the same product and branch encoding as manifestPath, but here the branch is a folder that
// holds many lists.
std::filesystem::path historyFolder(const std::filesystem::path& tree, const std::string& branch,
                                    const std::string& product) {
    return historyRoot(tree) / escapeQueryValue(productForBranch(branch, product)) /
           escapeQueryValue(branch);
}

// manifestPath spells out this same folder itself, so the two must change together.
std::filesystem::path liveListsRoot(const std::filesystem::path& tree) {
    return tree / "updater" / "check_update";
}

std::string storedFileName(const std::string& md5) {
    return "files/" + md5.substr(0, 2) + "/" + md5;
}

// The folder comes from the MD5 but the name from the SHA-256: "ab12..." and "9f00..." give
// "files/ab/9f00....chunks". Swapping the two arguments still compiles and yields a wrong place.
std::string storedChunkIndexName(const std::string& md5, const std::string& sha256) {
    return "files/" + md5.substr(0, 2) + "/" + sha256 + ".chunks";
}

std::string storedBlockSumsName(const std::string& md5, const std::string& sha256) {
    return "files/" + md5.substr(0, 2) + "/" + sha256 + ".blocks";
}

std::string storedCompressedName(const std::string& md5) {
    return storedFileName(md5) + ".zst";
}

std::string storedChunkPackName(const std::string& md5, const std::string& sha256) {
    return "files/" + md5.substr(0, 2) + "/" + sha256 + ".pack";
}

std::string storedChunkPackIndexName(const std::string& md5, const std::string& sha256) {
    // Completes ".pack" to ".packindex".
    return storedChunkPackName(md5, sha256) + "index";
}

// base comes first in the name, so deltas from several earlier versions to the same content sit
// side by side.
std::string storedDeltaName(const std::string& md5, const std::string& base,
                            const std::string& sha256) {
    return "files/" + md5.substr(0, 2) + "/" + base + "-" + sha256 + ".delta";
}

// Either sign is enough. The error_code overloads do not throw, so a path that is missing or
// cannot be read counts as absent.
bool isPublishedTree(const std::filesystem::path& tree) {
    std::error_code ignored;
    return std::filesystem::is_regular_file(serverListPath(tree), ignored) ||
           std::filesystem::is_directory(workFolder(tree), ignored);
}

}  // namespace publish
