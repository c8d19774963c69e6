#pragma once
// Which keys may sign the file list now, when the build names root keys: the newest keys
// document the server holds, traced back to the roots this installation trusts. The newest one
// verified is kept in the installation, so a list key it left out stays refused (revocation)
// and a rotation of the roots is followed. Any thread; the run's folder lock keeps two updaters
// from writing the kept document at once.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace updater::tasks {

// Fetches url into body, at most maxBytes; false when it cannot (the reason logged).
using FetchSmallFile =
    std::function<bool(const std::string& url, std::size_t maxBytes, std::string& body)>;

struct RootKeys {
    std::vector<std::string> keys;  // Ed25519 public keys, PEM
    unsigned threshold = 1;
};

enum class ListKeysResult {
    kFound,        // listKeys holds the keys valid now
    kUnreachable,  // the server did not give its keys document (and none valid is kept)
    kRefused,      // what the server gave cannot be trusted (logged)
};

// The list keys valid now from server's keys documents, checked against the roots of the
// document kept in folder (kKeysStateFileName), or against builtin when none is kept. now: seconds
// since the epoch.
ListKeysResult findListKeys(const FetchSmallFile& fetch, const std::string& server,
                            const RootKeys& builtin, const std::filesystem::path& folder,
                            std::uint64_t now, std::vector<std::string>& listKeys);

}  // namespace updater::tasks
