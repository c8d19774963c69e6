/*
 * Copies release files into the tree under names derived from their MD5, and refuses a file whose
 * content changes during the reading. scan() fills a set of stored sizes, which store() uses to
 * choose between hashing first and copying only new content, or copying and hashing in one pass.
 * Both ways go through copyAndHash() and then compare the source with its state at opening,
 * reading it again when that state differs. scan() has to run before the first store(), since with
 * an empty set store() copies content that is already there.
 */
#include "tools/publish/content_store.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>
#include <vector>

#include "net/md5.h"
#include "net/sha256.h"
#include "tools/publish/descriptor.h"
#include "tools/publish/published_tree.h"
#include "tools/publish/tree_files.h"

namespace publish {
namespace {

namespace fs = std::filesystem;

constexpr std::size_t kChunkBytes = 1024 * 1024;

// Inode and device are compared too, so a different file renamed over the path is noticed even
// when its size and modification time match.
bool sameVersion(const struct stat& a, const struct stat& b) {
    return a.st_size == b.st_size && a.st_mtim.tv_sec == b.st_mtim.tv_sec &&
           a.st_mtim.tv_nsec == b.st_mtim.tv_nsec && a.st_ino == b.st_ino && a.st_dev == b.st_dev;
}

// The two digests of one reading.
struct Digests {
    std::string md5;
    std::string sha256;
};

// Reads input from its start to its end, hashing it and, when output >= 0, copying it there.
bool copyAndHash(int input, int output, const fs::path& name, const fs::path& outputName,
                 ProgressLine* progress, Digests& digests, std::uint64_t& bytes, Failure& failure) {
    // store() may read the same descriptor twice. The first reading leaves the offset at the end,
    // so without this rewind the second would copy nothing.
    if (lseek(input, 0, SEEK_SET) != 0)
        return failure.set(ExitCode::Io,
                           "cannot read " + name.string() + ": " + systemError(errno));
    std::vector<char> buffer(kChunkBytes);
    net::Md5 digest;
    net::Sha256 strong;
    bytes = 0;
    for (;;) {
        const ssize_t count = read(input, buffer.data(), buffer.size());
        if (count < 0 && errno == EINTR)
            continue;
        if (count < 0)
            return failure.set(ExitCode::Io,
                               "cannot read " + name.string() + ": " + systemError(errno));
        if (count == 0)
            break;
        const auto size = static_cast<std::size_t>(count);
        digest.update(buffer.data(), size);
        strong.update(buffer.data(), size);
        bytes += size;
        // write() may take fewer bytes than asked, so the loop goes on from where it stopped. With
        // output at -1 the loop is skipped and the data is only hashed.
        for (std::size_t written = 0; output >= 0 && written < size;) {
            const ssize_t done = write(output, buffer.data() + written, size - written);
            if (done < 0 && errno == EINTR)
                continue;
            // A write of 0 bytes sets no errno, so it is reported as a full disk instead of with a
            // stale error.
            if (done <= 0)
                return failure.set(ExitCode::Io, "cannot write " + outputName.string() +
                                                     " (a copy of " + name.string() + "): " +
                                                     systemError(done < 0 ? errno : ENOSPC));
            written += static_cast<std::size_t>(done);
        }
        if (progress)
            progress->advance(size);
    }
    digests = {digest.finishHex(), strong.finishHex()};
    return true;
}

// After a reading found the file's size, time or identity changed: whether a fresh reading
// of it, unchanged while it lasts, still has the content read (a touch, or the same bytes
// written again, is no change).
bool sameContentNow(const ReleaseFile& file, const std::string& md5, std::uint64_t size) {
    // Opened again by path, because the path may by now name another file than the descriptor
    // store() holds.
    const Descriptor input(open(file.path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
    struct stat before {};
    if (input.get() < 0 || fstat(input.get(), &before) != 0 ||
        static_cast<std::uint64_t>(before.st_size) != size)
        return false;
    Digests now;
    std::uint64_t bytes = 0;
    Failure ignored;
    struct stat after {};
    // The failure is dropped because the caller reports any false as a changed file. The path is
    // examined after the reading, so a write during this second pass also counts as a change.
    return copyAndHash(input.get(), -1, file.path, {}, nullptr, now, bytes, ignored) &&
           bytes == size && now.md5 == md5 && stat(file.path.c_str(), &after) == 0 &&
           sameVersion(before, after);
}

bool changed(const ReleaseFile& file, Failure& failure) {
    return failure.set(ExitCode::Changed, file.name + " changed while it was published (" +
                                              file.path.string() +
                                              "); publish again once it is final");
}

}  // namespace

ContentStore::ContentStore(fs::path tree, fs::path temporaries)
    : tree_(std::move(tree)), temporaries_(std::move(temporaries)) {}

// A missing files folder leaves the set empty and is no error. The set also takes in sizes of
// files that are not plain content, such as compressed copies; an extra size costs one needless
// first reading, never a wrong result.
void ContentStore::scan() {
    std::error_code code;
    for (fs::recursive_directory_iterator it(tree_ / "files", code), end; !code && it != end;
         it.increment(code)) {
        std::error_code ignored;
        if (it->is_regular_file(ignored))
            storedSizes_.insert(it->file_size(ignored));
    }
}

// The size is compared as well as the name, so a stored file of another length does not pass for
// the content.
bool ContentStore::contains(const std::string& md5, std::uint64_t size) const {
    struct stat status {};
    return stat((tree_ / storedFileName(md5)).c_str(), &status) == 0 && S_ISREG(status.st_mode) &&
           static_cast<std::uint64_t>(status.st_size) == size;
}

bool ContentStore::store(const ReleaseFile& file, bool dryRun, ProgressLine& progress,
                         StoredContent& result, Failure& failure) {
    const Descriptor input(open(file.path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
    struct stat before {};
    if (input.get() < 0 || fstat(input.get(), &before) != 0)
        return failure.set(ExitCode::Io,
                           "cannot read " + file.path.string() + ": " + systemError(errno));
    if (!S_ISREG(before.st_mode))
        return failure.set(ExitCode::BadRelease, file.name + ": not a regular file");
    const auto size = static_cast<std::uint64_t>(before.st_size);

    // After a reading: the file on disk must still be the version that was read.
    const auto unchanged = [&](std::uint64_t bytesRead) {
        // The byte count catches a file that grew or shrank between fstat and the end of the
        // reading; the path catches one replaced by a rename, which the open descriptor alone
        // would not show.
        struct stat now {};
        struct stat open {};
        return bytesRead == size && stat(file.path.c_str(), &now) == 0 &&
               fstat(input.get(), &open) == 0 && sameVersion(before, now) &&
               sameVersion(before, open);
    };

    // Only content of a size already stored can be there: read it once to find out.
    Digests known;
    // With stored sizes 100 and 250, a file of 300 bytes goes straight to the copy, while one of
    // 250 is hashed first and copied only if its MD5 is not there. A dry run hashes in either
    // case, since it has to report the digests.
    if (dryRun || storedSizes_.count(size)) {
        std::uint64_t bytes = 0;
        if (!copyAndHash(input.get(), -1, file.path, {}, &progress, known, bytes, failure))
            return false;
        if (!unchanged(bytes) && !sameContentNow(file, known.md5, size))
            return changed(file, failure);
        result = {known.md5, known.sha256, size, !contains(known.md5, size)};
        if (dryRun || !result.added)
            return true;
    }

    fs::path temporary;
    Descriptor output(createTemporary(temporaries_, temporary, failure));
    if (output.get() < 0)
        return false;
    Digests copiedDigests;
    std::uint64_t bytes = 0;
    // An empty known.md5 means there was no first reading. Otherwise that reading already reported
    // these bytes, and passing progress again would count them twice.
    const bool copied =
        copyAndHash(input.get(), output.get(), file.path, temporary,
                    known.md5.empty() ? &progress : nullptr, copiedDigests, bytes, failure);
    const std::string& md5 = copiedDigests.md5;
    // Closed by hand because a delayed write error may show up only here, and the destructor of
    // Descriptor ignores it. errno is saved at once, before another call can overwrite it.
    const int closed = close(output.release());
    const int closeError = errno;
    if (copied && closed != 0)
        failure.set(ExitCode::Io, "cannot write " + temporary.string() + " (a copy of " +
                                      file.path.string() + "): " + systemError(closeError));
    if (!copied || closed != 0) {
        unlink(temporary.c_str());
        return false;
    }
    bytesWritten_ += bytes;
    // Checked twice: the source is still the version copied, and a first reading agrees.
    if ((!known.md5.empty() && known.md5 != md5) ||
        (!unchanged(bytes) && !sameContentNow(file, md5, size))) {
        unlink(temporary.c_str());
        return changed(file, failure);
    }
    if (!putInPlace(temporary, tree_ / storedFileName(md5), failure))
        return false;
    // Lets a later file of the same size in this run be hashed first, so a duplicate is found
    // instead of copied again.
    storedSizes_.insert(size);
    result = {md5, copiedDigests.sha256, size, true};
    return true;
}

}  // namespace publish
