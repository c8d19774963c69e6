// Memory check of the streaming download: fetches a file larger than 256 MiB from the dev
// service and reports the process's peak resident size. It fails only when the peak grows
// with the file (above kLimitBytes), never on time. Under AddressSanitizer, whose quarantine
// and shadow memory have their own footprint, the bound is not applied; the download and its
// digest still are.

#include <curl/curl.h>
#include <fcntl.h>
#include <unistd.h>

#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "net/md5.h"
#include "net/updater_api_json.h"
#include "tests/support/dev_service.h"
#include "tests/support/temp_folder.h"

namespace {

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kCheckPeak = false;
#else
constexpr bool kCheckPeak = true;
#endif

namespace fs = std::filesystem;

constexpr long long kFileBytes = 257LL * 1024 * 1024;
constexpr long long kLimitBytes = 64LL * 1024 * 1024;

// VmHWM: the peak resident set size of this process, in bytes.
long long peakResidentBytes() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0)
            return std::stoll(line.substr(6)) * 1024;
    return -1;
}

// A file of zeros that takes no disk space and no time to make.
bool makeSparseFile(const fs::path& path, long long size) {
    fs::create_directories(path.parent_path());
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0)
        return false;
    const bool ok = ftruncate(fd, size) == 0;
    close(fd);
    return ok;
}

std::string md5OfZeros(long long size) {
    net::Md5 md5;
    const std::vector<char> zeros(1024 * 1024, 0);
    for (long long done = 0; done < size; done += static_cast<long long>(zeros.size()))
        md5.update(zeros.data(),
                   static_cast<std::size_t>(std::min<long long>(size - done, zeros.size())));
    return md5.finishHex();
}

}  // namespace

int main() {
    curl_global_init(CURL_GLOBAL_DEFAULT);
    int result = 1;
    {
        testing_support::TempFolder folder;
        const fs::path tree = folder.path() / "tree";
        if (!makeSparseFile(tree / "files/big/blob", kFileBytes)) {
            std::cerr << "cannot make the test file\n";
            return 1;
        }
        testing_support::DevService service(tree);
        if (!service.start())
            return 1;

        const long long before = peakResidentBytes();
        UpdaterAPIJson client(service.url());
        std::string md5;
        const fs::path target = folder.path() / "blob.download";
        const bool ok = client.requestFile(service.url() + "/files/big/blob", target, md5);
        const long long peak = peakResidentBytes();
        const long long written = ok ? static_cast<long long>(fs::file_size(target)) : -1;
        service.stop();

        std::cout << "downloaded " << written << " of " << kFileBytes << " bytes; peak resident "
                  << peak / (1024 * 1024) << " MiB (before the download " << before / (1024 * 1024)
                  << " MiB, limit " << kLimitBytes / (1024 * 1024) << " MiB)\n";
        if (!ok || written != kFileBytes) {
            std::cerr << "the download failed\n";
        } else if (md5 != md5OfZeros(kFileBytes)) {
            std::cerr << "wrong digest " << md5 << "\n";
        } else if (kCheckPeak && (peak < 0 || peak > kLimitBytes)) {
            std::cerr << "peak resident size above the limit\n";
        } else {
            result = 0;
        }
    }
    curl_global_cleanup();
    return result;
}
