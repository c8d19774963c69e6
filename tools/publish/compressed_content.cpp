#include "tools/publish/compressed_content.h"

#include <fcntl.h>
#include <unistd.h>
#include <zstd.h>

#include <algorithm>
#include <cerrno>
#include <fstream>
#include <memory>
#include <system_error>
#include <thread>
#include <vector>

#include "net/response_sink.h"
#include "net/sha256.h"
#include "net/zstd_decode_sink.h"
#include "tools/publish/descriptor.h"
#include "tools/publish/published_tree.h"
#include "tools/publish/tree_files.h"

namespace publish {
namespace {

namespace fs = std::filesystem;

// A pass at the fastest level that only counts decides whether a file shrinks at all: over
// one that does not (most of a game's data) it costs a small part of a pass at a high level,
// and writes nothing.
constexpr int kProbeLevel = 1;
// Then a frame at the library's default level, kept when the asked level does no better (on
// some tables of numbers level 19 makes a frame half as large again as level 3's).
constexpr int kFirstLevel = 3;
constexpr int kJobBytes = 4 << 20;

struct FreeContext {
    void operator()(ZSTD_CCtx* context) const { ZSTD_freeCCtx(context); }
};
using Context = std::unique_ptr<ZSTD_CCtx, FreeContext>;

bool writeAll(int output, const char* data, std::size_t size) {
    while (size > 0) {
        const ssize_t done = write(output, data, size);
        if (done < 0 && errno == EINTR)
            continue;
        if (done <= 0) {
            if (done == 0)
                errno = ENOSPC;
            return false;
        }
        data += done;
        size -= static_cast<std::size_t>(done);
    }
    return true;
}

// Compresses input (size bytes) as one frame at level into output (none: only counted), and
// gives up as soon as the frame grows beyond limit. compressed: the frame's size; false with
// failure set on a read or write error, false without when the limit was passed.
bool compress(const fs::path& name, std::uint64_t size, int level, std::uint64_t limit, int output,
              std::uint64_t& compressed, Failure& failure) {
    const Descriptor input(open(name.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
    if (input.get() < 0)
        return failure.set(ExitCode::Io,
                           "cannot read " + name.string() + ": " + systemError(errno));
    const Context context(ZSTD_createCCtx());
    if (!context)
        return failure.set(ExitCode::Io, "cannot compress " + name.string() + ": no memory");
    ZSTD_CCtx_setParameter(context.get(), ZSTD_c_compressionLevel, level);
    // A damaged frame fails at its end even before the updater's SHA-256 of the whole file.
    ZSTD_CCtx_setParameter(context.get(), ZSTD_c_checksumFlag, 1);
    // Where the library has threads: ignored (an error answer) where it has none.
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    {
        ZSTD_CCtx_setParameter(context.get(), ZSTD_c_nbWorkers, static_cast<int>(cores));
        // The high levels' own job size (four windows, 32 MiB) would give most release files
        // one job, one thread; 4 MiB jobs cost about 0.03 % of size on an executable.
        ZSTD_CCtx_setParameter(context.get(), ZSTD_c_jobSize, kJobBytes);
    }
    ZSTD_CCtx_setPledgedSrcSize(context.get(), size);
    std::vector<char> in(ZSTD_CStreamInSize());
    std::vector<char> out(ZSTD_CStreamOutSize());
    compressed = 0;
    std::uint64_t read = 0;
    for (bool last = false; !last;) {
        ssize_t count = ::read(input.get(), in.data(), in.size());
        if (count < 0 && errno == EINTR)
            continue;
        if (count < 0)
            return failure.set(ExitCode::Io,
                               "cannot read " + name.string() + ": " + systemError(errno));
        read += static_cast<std::uint64_t>(count);
        last = count == 0;
        ZSTD_inBuffer source{in.data(), static_cast<std::size_t>(count), 0};
        const ZSTD_EndDirective mode = last ? ZSTD_e_end : ZSTD_e_continue;
        for (bool done = false; !done;) {
            ZSTD_outBuffer target{out.data(), out.size(), 0};
            const std::size_t left = ZSTD_compressStream2(context.get(), &target, &source, mode);
            if (ZSTD_isError(left))
                return failure.set(ExitCode::Io, "cannot compress " + name.string() + ": " +
                                                     ZSTD_getErrorName(left));
            compressed += target.pos;
            if (compressed > limit)
                return false;
            if (output >= 0 && !writeAll(output, out.data(), target.pos))
                return failure.set(ExitCode::Io, "cannot write the compressed copy of " +
                                                     name.string() + ": " + systemError(errno));
            done = last ? left == 0 : source.pos == source.size;
        }
    }
    if (read != size)
        return failure.set(ExitCode::Io, name.string() + " changed size while it was compressed");
    return true;
}

// Hashes what the decompressing sink hands on.
class HashSink final : public ResponseSink {
public:
    bool write(const char* data, std::size_t size) override {
        digest.update(data, size);
        bytes += size;
        return true;
    }
    net::Sha256 digest;
    std::uint64_t bytes = 0;
};

}  // namespace

bool checkCompressedCopy(const fs::path& path, std::uint64_t size, const std::string& sha256,
                         std::string& why) {
    std::ifstream input(path, std::ios::binary);
    if (!input) {
        why = "cannot be read";
        return false;
    }
    HashSink hashed;
    net::ZstdDecodeSink decoder(hashed, size);
    decoder.begin(200, "");
    std::vector<char> buffer(1 << 20);
    bool taken = true;
    while (taken && input) {
        input.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
        const auto got = static_cast<std::size_t>(input.gcount());
        if (got > 0)
            taken = decoder.write(buffer.data(), got);
    }
    if (!decoder.complete()) {
        why = decoder.refused() ? "not one zstd frame of its content's size"
                                : "a zstd frame cut short";
        return false;
    }
    if (hashed.bytes != size || hashed.digest.finishHex() != sha256) {
        why = "decompresses to other bytes than its content";
        return false;
    }
    return true;
}

bool storeCompressedCopy(const fs::path& tree, const fs::path& temporaries,
                         const std::string& filesUrl, const StoredContent& content, int level,
                         bool dryRun, std::optional<CompressedRef>& ref,
                         std::uint64_t& bytesWritten, Failure& failure) {
    ref.reset();
    const std::uint64_t saving = std::max(kMinSavedBytes, content.size * kMinSavedPercent / 100);
    if (level <= 0 || content.size <= saving)
        return true;
    const std::string name = storedCompressedName(content.md5);
    const fs::path stored = tree / name;
    std::error_code code;
    // Content never changes, so neither does a copy made of it once.
    if (fs::is_regular_file(fs::symlink_status(stored, code))) {
        const std::uint64_t size = fs::file_size(stored, code);
        if (!code && size > 0 && size <= content.size - saving) {
            ref = CompressedRef{filesUrl + "/" + name, size};
            return true;
        }
    }
    if (dryRun)
        return true;
    const fs::path source = tree / storedFileName(content.md5);
    std::uint64_t limit = content.size - saving;
    std::uint64_t probed = 0;
    if (!compress(source, content.size, kProbeLevel, limit, -1, probed, failure))
        return failure.code == ExitCode::Ok;
    // Each pass writes a frame of its own; the smaller one is kept.
    fs::path best;
    std::uint64_t bestSize = 0;
    for (const int pass : {std::min(level, kFirstLevel), level}) {
        if (pass == level && !best.empty() && level <= kFirstLevel)
            break;
        fs::path temporary;
        Descriptor output(createTemporary(temporaries, temporary, failure));
        if (output.get() < 0)
            break;
        std::uint64_t compressed = 0;
        Failure passFailure;
        const bool made =
            compress(source, content.size, pass, limit, output.get(), compressed, passFailure);
        const int closed = close(output.release());
        const int closeError = errno;
        if (made && closed != 0)
            passFailure.set(ExitCode::Io,
                            "cannot write " + temporary.string() + ": " + systemError(closeError));
        if (!made || closed != 0) {
            unlink(temporary.c_str());
            if (passFailure.code != ExitCode::Ok)
                failure = passFailure;
            // Not small enough: the first pass decides there is nothing to store, the second
            // that the first's frame stays.
            break;
        }
        if (!best.empty())
            unlink(best.c_str());
        best = temporary;
        bestSize = compressed;
        limit = compressed - 1;  // the next pass must do better to be kept
    }
    if (failure.code != ExitCode::Ok) {
        if (!best.empty())
            unlink(best.c_str());
        return false;
    }
    if (best.empty())
        return true;
    if (!putInPlace(best, stored, failure))
        return false;
    bytesWritten += bestSize;
    ref = CompressedRef{filesUrl + "/" + name, bestSize};
    return true;
}

}  // namespace publish
