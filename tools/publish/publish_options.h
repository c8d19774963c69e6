#pragma once
// The command line of brumewell-publish.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "tools/publish/published_tree.h"

namespace publish {

enum class Command {
    Publish,
    Rollback,
    ListReleases,
    Prune,
    Resign,
    SignKeys,
    RotateRoot,
    ShowKeys,
    Push,  // push: the tree to mirrors through rclone
    // A branch's staged rollout (rollout_commands.cpp).
    Rollout,
    // The whole tree checked (verify_tree.cpp).
    Verify,
    // Two releases of a branch compared; a branch's release given to another
    // (diff_command.cpp, promote_command.cpp).
    Diff,
    Promote
};

struct NginxOptions {
    std::optional<unsigned> port;            // --nginx-port N (443)
    std::optional<std::string> certificate;  // --nginx-certificate PEM
    std::optional<std::string> key;          // --nginx-key PEM
    std::optional<std::string> serverName;   // --nginx-server-name NAME ("_")
    bool any() const { return port || certificate || key || serverName; }
};

struct PublishOptions {
    Command command = Command::Publish;      // the first argument, when it is not an option
    std::filesystem::path release;           // --release DIR
    std::filesystem::path out;               // --out TREE
    std::string branch;                      // --branch NAME
    std::string filesUrl;                    // --files-url URL, no trailing slash
    std::vector<std::string> servers;        // --server URL
    bool setServers = false;                 // --set-servers: the --server URLs replace the list
    std::vector<std::string> mayBeModified;  // --may-be-modified GLOB
    std::vector<std::string> remove;         // --remove PATH
    bool replace = false;                    // --replace
    std::string releaseId;                   // --release-id ID (publish), --to ID (rollback)
    unsigned keep = 0;                       // --keep N (prune)
    unsigned deltas = 3;  // --deltas N (publish): large files get deltas from N releases back
    bool dryRun = false;  // --dry-run
    bool noWait = false;  // --no-wait: a locked tree fails at once
    bool quiet = false;   // --quiet
    bool json = false;    // --json
    NginxOptions nginx;
    std::filesystem::path signingKey;  // --signing-key PEM: sign each list written
    // --expires-in DAYS: a signed list's expiry, in seconds after its publication time.
    std::optional<std::int64_t> expiresInSeconds;
    std::filesystem::path makeKey;      // --make-key DIR: make a signing key pair, nothing else
    std::filesystem::path makeRootKey;  // --make-root-key DIR: the same for a root key pair
    std::vector<std::filesystem::path> rootKeys;  // --root-key PEM: signs the keys document
    std::vector<std::filesystem::path> listKeys;  // --list-key PUB (sign-keys)
    std::vector<std::filesystem::path> newRoots;  // --new-root PUB (rotate-root)
    std::optional<unsigned> threshold;            // --threshold N: roots needed to sign
    // push, object-store edges and prune's grace period.
    std::vector<std::string> remotes;  // --to REMOTE (push): an rclone remote or a folder
    std::string edgeOrigin;            // --edge-origin URL: write nginx-edge.conf for a bucket
    std::string edgeCache;             // --edge-cache DIR: its proxy cache
    std::int64_t graceSeconds = 24 * 60 * 60;  // --grace-hours N (prune)
    // --zstd-level N (publish): the level of the content's compressed copies, 1 to 19; 0
    // makes none.
    int zstdLevel = 19;
    // One tree, several products: the product every command publishes or reads.
    std::string product = kDefaultProduct;  // --product NAME
    // A branch whose live list is signed is not published, rolled back, promoted or rolled
    // out without --signing-key, unless this says an unsigned list is meant.
    bool unsignedLists = false;  // --unsigned
    // Staged rollout: publish --rollout PERCENT, rollout --to PERCENT | --halt.
    std::optional<unsigned> rollout;  // --rollout PERCENT (publish); --to PERCENT (rollout)
    bool halt = false;                // --halt (rollout)
    std::string from;                 // --from: a release id (diff), a branch (promote)
    bool help = false;                // --help
    bool version = false;             // --version
};

// False with a message in error for an unknown option, a missing or bad value or a missing
// required option. --help or --version alone is valid.
bool parsePublishOptions(const std::vector<std::string>& arguments, PublishOptions& options,
                         std::string& error);

extern const char* const kUsage;

}  // namespace publish
