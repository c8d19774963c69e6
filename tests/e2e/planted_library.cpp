// A stand-in for a library that someone left in the folder a program is started from: copied
// under the name of each library the program needs, it writes the file named by
// BRUMEWELL_PLANTED_MARKER when the loader runs it, so a test sees that it was loaded.

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>

namespace {

__attribute__((constructor)) void markLoaded() {
    const char* marker = std::getenv("BRUMEWELL_PLANTED_MARKER");
    if (marker == nullptr)
        return;
    const int file = open(marker, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (file >= 0)
        close(file);
}

}  // namespace
