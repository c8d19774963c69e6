// A stand-in player: records what it was started with in the file named by
// BRUMEWELL_STUB_ARGV_FILE, as NUL-terminated records: its current folder, the number of
// open descriptors above standard error, then argv[0], argv[1], ... The file appears at once
// (written beside and renamed), so a reader never sees half of it.

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

int main(int argc, char** argv) {
    int inherited = 0;
    for (int fd = 3; fd < 1024; ++fd)
        if (fcntl(fd, F_GETFD) != -1)
            ++inherited;

    const char* target = std::getenv("BRUMEWELL_STUB_ARGV_FILE");
    if (!target)
        return 1;
    const std::string partial = std::string(target) + ".part";
    {
        std::ofstream out(partial, std::ios::binary);
        out << std::filesystem::current_path().string() << '\0' << inherited << '\0';
        for (int i = 0; i < argc; ++i)
            out << argv[i] << '\0';
        if (!out.flush())
            return 1;
    }
    return std::rename(partial.c_str(), target) == 0 ? 0 : 1;
}
