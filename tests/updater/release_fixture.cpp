/*
 * Builds a signed release tree in a temporary folder and serves it through local mirrors, so tests
 * can run the updater against real files. The constructor starts the mirrors on one shared tree,
 * so whatever is written there later is what they all serve. Releases and rollout changes go
 * through the publisher's own code, while hand-written lists bypass it and are signed here.
 * Settings such as the key, product and share are members read at each call, so set them before
 * publishing.
 */
#include "tests/updater/release_fixture.h"

#include <gtest/gtest.h>

#include <ctime>
#include <fstream>
#include <sstream>
#include <system_error>

#include "net/md5.h"
#include "tools/publish/list_signing.h"
#include "tools/publish/published_tree.h"
#include "tools/publish/publisher.h"
#include "updater/tasks/version_check_tasks.h"

namespace fs = std::filesystem;

std::string md5Of(const std::string& content) {
    return net::md5Hex(content);
}

// tree_ is built from folder_, so folder_ must stay declared before it in the class.
ReleaseFixture::ReleaseFixture(int mirrors) : tree_(folder_.path() / "tree") {
    fs::create_directories(tree_);
    started_ = true;
    for (int i = 0; i < mirrors; ++i) {
        mirrors_.push_back(std::make_unique<testing_support::DevService>(tree_));
        // Once one mirror fails, the && skips start() for the rest, though they are still created.
        started_ = started_ && mirrors_.back()->start();
    }
}

bool ReleaseFixture::publish(const std::map<std::string, ReleaseFile>& files,
                             const std::string& branch,
                             const std::vector<std::string>& mayBeModified,
                             const std::vector<std::string>& remove) {
    const fs::path release = folder_.path() / ("release-" + branch);
    // A second publish of the same branch must not pick up files that only the earlier one had.
    fs::remove_all(release);
    for (const auto& [path, file] : files) {
        fs::create_directories((release / path).parent_path());
        std::ofstream(release / path, std::ios::binary) << file.content;
        // The mode is read as octal text: "0755" gives rwxr-xr-x. The temporary stream above has
        // already closed, so the content is written by now.
        fs::permissions(release / path, static_cast<fs::perms>(std::stoi(file.mode, nullptr, 8)));
    }
    publish::PublishOptions options;
    options.release = release;
    options.out = tree_;
    options.branch = branch;
    options.product = product_;
    // Needs at least one mirror.
    options.filesUrl = mirrors_.front()->url();
    for (const auto& mirror : mirrors_)
        options.servers.push_back(mirror->url());
    options.mayBeModified = mayBeModified;
    options.remove = remove;
    options.replace = true;
    options.signingKey = signingKey_;
    options.expiresInSeconds = expiresIn_;
    // The share is not cleared after use: later publishes repeat it until setRollout changes it.
    options.rollout = rollout_;
    std::ostringstream out;
    publish::Failure failure;
    const bool published = publish::publishRelease(options, out, nullptr, failure);
    if (!published)
        ADD_FAILURE() << "publish failed: " << failure.message;
    return published;
}

bool ReleaseFixture::changeRollout(std::optional<unsigned> percent, const std::string& branch) {
    publish::PublishOptions options;
    options.command = publish::Command::Rollout;
    options.out = tree_;
    options.branch = branch;
    options.product = product_;
    options.signingKey = signingKey_;
    // Only a missing percent halts; 0 is a share like any other.
    options.halt = !percent;
    // The rollout command gets its percentage as text in releaseId, so 50 becomes "50".
    options.releaseId = percent ? std::to_string(*percent) : "";
    std::ostringstream out;
    publish::Failure failure;
    const bool changed = publish::runCommand(options, out, nullptr, failure);
    if (!changed)
        ADD_FAILURE() << "rollout failed: " << failure.message;
    return changed;
}

void ReleaseFixture::writeFileList(const std::string& filesJson, const std::string& branch) {
    const std::string product = updater::tasks::productForBranch(product_, branch);
    const fs::path list = tree_ / "updater" / "check_update" / product / (branch + ".json");
    fs::create_directories(list.parent_path());
    // The envelope a publisher signs: what the list is for and its place in the branch's
    // order, above what publish has written (the test's own lists come after).
    const std::string envelope = R"(, "product": ")" + product_ + R"(", "branch": ")" + branch +
                                 R"(", "version": )" + std::to_string(++listVersion_) +
                                 R"(, "published": )" + std::to_string(std::time(nullptr));
    // The envelope starts with a comma because it continues the outer object after "response".
    // Nothing is escaped, so filesJson must already be valid JSON.
    const std::string text = R"({"status": 1, "response": {"update_required": false, "files": )" +
                             filesJson + "}" + envelope + "}";
    std::ofstream(list, std::ios::binary) << text;
    publish::SigningKey key;
    std::string signature;
    publish::Failure failure;
    std::error_code ignored;
    // A signature left from the previous list would not match this text, and an unsigned list must
    // have none beside it.
    fs::remove(publish::signaturePath(list), ignored);
    if (signingKey_.empty())
        return;
    if (!key.load(signingKey_, failure) || !key.sign(text, signature, failure))
        ADD_FAILURE() << "signing failed: " << failure.message;
    std::ofstream(publish::signaturePath(list), std::ios::binary) << signature;
}
