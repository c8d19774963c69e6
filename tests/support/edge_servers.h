#pragma once
// The servers a pushed tree is read back from in tests: a private nginx running one site
// configuration the publisher wrote, and the S3-compatible server scripts/install-deps
// installs with npm. Both listen on 127.0.0.1 and are stopped when they go.

#include <sys/types.h>

#include <filesystem>
#include <string>

namespace testing_support {

// Whether url answers over HTTP(S) (any status; HTTPS checked against the test CA).
long httpStatus(const std::string& url);

// A free TCP port of 127.0.0.1 at the time of asking.
int freeLocalPort();

class PrivateNginx {
public:
    // folder: its own prefix, logs and temporaries; site: a server block file to include in
    // its http block.
    PrivateNginx(const std::filesystem::path& folder, const std::filesystem::path& site);
    ~PrivateNginx();
    PrivateNginx(const PrivateNginx&) = delete;
    PrivateNginx& operator=(const PrivateNginx&) = delete;

    // Starts it and waits until probe answers 200.
    bool start(const std::string& probe);
    std::string errorLog() const;

    static bool installed();

private:
    std::filesystem::path folder_;
    pid_t pid_ = -1;
};

class S3Server {
public:
    S3Server(const std::filesystem::path& folder, int port);
    ~S3Server();
    S3Server(const S3Server&) = delete;
    S3Server& operator=(const S3Server&) = delete;

    // Starts it with one bucket and waits until it answers. Its keys are S3RVER / S3RVER.
    bool start(const std::string& bucket);

    // BRUMEWELL_S3RVER, or where scripts/install-deps puts it.
    static std::filesystem::path executable();
    // Whether rclone and this server are installed.
    static bool installed();

    // Sets the environment of an rclone remote called name for this server (as a CI job
    // would give a remote's settings), so "name:bucket" reaches it.
    void configureRcloneRemote(const std::string& name) const;

private:
    std::filesystem::path folder_;
    int port_;
    pid_t pid_ = -1;
};

}  // namespace testing_support
