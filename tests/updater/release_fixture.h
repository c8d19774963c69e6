#pragma once
// A published release served by one or more dev-service mirrors, for tests of whole runs.

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "net/build_settings.h"
#include "tests/support/dev_service.h"
#include "tests/support/temp_folder.h"

struct ReleaseFile {
    std::string content;
    std::string mode = "0644";
};

class ReleaseFixture {
public:
    // Starts `mirrors` dev services (the first also answers the server list).
    explicit ReleaseFixture(int mirrors = 1);

    bool started() const { return started_; }

    // Publishes the release (path -> content) for a branch; the server list names every
    // mirror. mayBeModified are globs, remove are paths to delete.
    bool publish(const std::map<std::string, ReleaseFile>& files,
                 const std::string& branch = "release",
                 const std::vector<std::string>& mayBeModified = {},
                 const std::vector<std::string>& remove = {});

    // Replaces the file list of a branch with a hand-written "files" array (signed as
    // publish signs).
    void writeFileList(const std::string& filesJson, const std::string& branch = "release");

    // The key publish and writeFileList sign with: by default the build's test key, which
    // the test build's updater trusts; empty: lists go unsigned.
    void setSigningKey(std::filesystem::path key) { signingKey_ = std::move(key); }
    // The expiry publish gives a signed list, in seconds after now (none: it never expires).
    void setExpiresIn(std::optional<std::int64_t> seconds) { expiresIn_ = seconds; }

    // The share of installations the next publish rolls its release out to (none: all).
    void setRollout(std::optional<unsigned> percent) { rollout_ = percent; }
    // rollout --to percent, or --halt without one; false (a test failure) when refused.
    bool changeRollout(std::optional<unsigned> percent, const std::string& branch = "release");

    // The product publish and writeFileList write: by default the one this build asks for.
    void setProduct(std::string product) { product_ = std::move(product); }
    const std::string& product() const { return product_; }

    testing_support::DevService& mirror(int index) { return *mirrors_.at(index); }
    const std::filesystem::path& tree() const { return tree_; }
    const std::filesystem::path& scratch() const { return folder_.path(); }

private:
    testing_support::TempFolder folder_;
    std::filesystem::path tree_;
    std::vector<std::unique_ptr<testing_support::DevService>> mirrors_;
    std::optional<std::int64_t> expiresIn_;
    std::uint64_t listVersion_ = 1000000;  // writeFileList's, after any publish's
    std::filesystem::path signingKey_ =
        testing_support::DevService::testCaFolder() / "signing-key.pem";
    std::string product_ = net::product();
    std::optional<unsigned> rollout_;
    bool started_ = false;
};

std::string md5Of(const std::string& content);
