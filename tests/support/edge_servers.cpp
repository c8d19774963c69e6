/*
 * Runs nginx and an S3-compatible server as child processes of the test and polls them over HTTP
 * until they answer. Each server object keeps the pid of its child: start() spawns it and waits
 * for a first answer, and the destructor signals and reaps it. The nginx configuration is written
 * on construction, so start() only has to pass its path.
 */
#include "tests/support/edge_servers.h"

#include <curl/curl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <thread>
#include <vector>

#include "tests/support/dev_service.h"

extern char** environ;

namespace testing_support {

namespace fs = std::filesystem;

namespace {

// libcurl takes any return value other than the byte count as a write error, so the body is
// dropped but reported as fully written.
std::size_t discard(char*, std::size_t size, std::size_t count, void*) {
    return size * count;
}

// argv points into the strings' own buffers, so words must stay alive and unchanged until
// posix_spawnp returns.
pid_t spawn(std::vector<std::string> words) {
    std::vector<char*> argv;
    for (std::string& word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);
    pid_t pid = -1;
    if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0)
        return -1;
    return pid;
}

// The guard matters: kill() with -1 would signal every process it may, and with 0 the test's own
// process group.
void stop(pid_t pid, int signal) {
    if (pid <= 0)
        return;
    kill(pid, signal);
    int status = 0;
    // Blocks until the child has ended, so it leaves no zombie and no longer uses its folder.
    waitpid(pid, &status, 0);
}

// Tries 100 times with 100 ms between, so about 10 seconds plus the requests' own time. Without
// needOk a 403 counts as an answer; only 0 means keep waiting.
bool waitFor(const std::string& url, bool needOk) {
    for (int i = 0; i < 100; ++i) {
        const long status = httpStatus(url);
        if (needOk ? status == 200 : status != 0)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
}

}  // namespace

// Returns 0 when the transfer fails, for example on a refused connection or a certificate the test
// CA did not sign. A 404 is still a completed transfer and comes back as 404.
long httpStatus(const std::string& url) {
    CURL* curl = curl_easy_init();
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_CAINFO, DevService::testCaCertificate().c_str());
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, discard);
    long status = 0;
    if (curl_easy_perform(curl) == CURLE_OK)
        curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    curl_easy_cleanup(curl);
    return status;
}

// The zeroed address asks for port 0, which makes the kernel pick a free one; getsockname then
// reads it back. Returns 0 if either call fails.
int freeLocalPort() {
    const int socketFd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    int port = 0;
    if (bind(socketFd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        getsockname(socketFd, reinterpret_cast<sockaddr*>(&address), &length) == 0)
        port = ntohs(address.sin_port);
    close(socketFd);
    return port;
}

// Started as root, nginx would run its workers under an unprivileged account that may not be able
// to read the test's folders, hence the user line. The temporary paths keep it from writing to
// system folders.
PrivateNginx::PrivateNginx(const fs::path& folder, const fs::path& site) : folder_(folder) {
    fs::create_directories(folder_);
    std::ofstream(folder_ / "nginx.conf")
        << (geteuid() == 0 ? "user root;\n" : "") << "worker_processes 1;\npid " << folder_.string()
        << "/nginx.pid;\nerror_log " << folder_.string()
        << "/error.log;\nevents { worker_connections 64; }\nhttp {\n"
        << "    include /etc/nginx/mime.types;\n    access_log off;\n"
        << "    client_body_temp_path " << folder_.string() << "/body;\n"
        << "    proxy_temp_path " << folder_.string() << "/proxy;\n"
        << "    fastcgi_temp_path " << folder_.string() << "/fastcgi;\n"
        << "    uwsgi_temp_path " << folder_.string() << "/uwsgi;\n"
        << "    scgi_temp_path " << folder_.string() << "/scgi;\n"
        << "    include " << site.string() << ";\n}\n";
}

// SIGQUIT is nginx's graceful shutdown: requests in progress are finished first.
PrivateNginx::~PrivateNginx() {
    stop(pid_, SIGQUIT);
}

bool PrivateNginx::start(const std::string& probe) {
    // With "daemon off;" nginx stays in the foreground, so pid_ remains the master process that
    // the destructor signals.
    pid_ = spawn({"nginx", "-p", folder_.string(), "-c", (folder_ / "nginx.conf").string(), "-g",
                  "daemon off;"});
    return pid_ > 0 && waitFor(probe, true);
}

std::string PrivateNginx::errorLog() const {
    std::ifstream file(folder_ / "error.log");
    return std::string(std::istreambuf_iterator<char>(file), {});
}

bool PrivateNginx::installed() {
    return std::system("command -v nginx >/dev/null 2>&1") == 0;
}

S3Server::S3Server(const fs::path& folder, int port) : folder_(folder), port_(port) {}

S3Server::~S3Server() {
    stop(pid_, SIGTERM);
}

bool S3Server::start(const std::string& bucket) {
    fs::create_directories(folder_);
    pid_ = spawn({executable().string(), "-d", folder_.string(), "-a", "127.0.0.1", "-p",
                  std::to_string(port_), "--configure-bucket", bucket, "--silent"});
    // Any status will do here, since an unsigned request for the root may be answered with an
    // error.
    return pid_ > 0 && waitFor("http://127.0.0.1:" + std::to_string(port_) + "/", false);
}

fs::path S3Server::executable() {
    const char* given = std::getenv("BRUMEWELL_S3RVER");
    return given ? fs::path(given)
                 : fs::path("/usr/local/lib/brumewell-s3rver/node_modules/.bin/s3rver");
}

bool S3Server::installed() {
    return std::system("command -v rclone >/dev/null 2>&1") == 0 && fs::exists(executable());
}

// rclone reads remotes from variables named this way: "edge" gives RCLONE_CONFIG_EDGE_TYPE and so
// on. They are set for the whole process and inherited by programs it starts later.
void S3Server::configureRcloneRemote(const std::string& name) const {
    std::string prefix = "RCLONE_CONFIG_" + name + "_";
    std::transform(prefix.begin(), prefix.end(), prefix.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    // rclone's object store client refuses to start while AWS_CA_BUNDLE is set.
    unsetenv("AWS_CA_BUNDLE");
    setenv((prefix + "TYPE").c_str(), "s3", 1);
    setenv((prefix + "PROVIDER").c_str(), "Other", 1);
    setenv((prefix + "ACCESS_KEY_ID").c_str(), "S3RVER", 1);
    setenv((prefix + "SECRET_ACCESS_KEY").c_str(), "S3RVER", 1);
    setenv((prefix + "ENDPOINT").c_str(), ("http://127.0.0.1:" + std::to_string(port_)).c_str(), 1);
}

}  // namespace testing_support
