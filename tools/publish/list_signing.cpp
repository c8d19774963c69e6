#include "tools/publish/list_signing.h"

#include <fcntl.h>
#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <ctime>
#include <system_error>

#include "tools/publish/tree_files.h"

namespace publish {
namespace {

namespace fs = std::filesystem;

// The deleters below are types rather than function pointers, so a unique_ptr using one stays as
// small as a plain pointer.
struct BioFree {
    void operator()(BIO* bio) const { BIO_free(bio); }
};
struct ContextFree {
    void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
};
struct KeyContextFree {
    void operator()(EVP_PKEY_CTX* context) const { EVP_PKEY_CTX_free(context); }
};
using Bio = std::unique_ptr<BIO, BioFree>;

// The PEM text that write() puts into a memory buffer.
template <typename Write>
bool pemText(Write&& write, std::string& text) {
    // The text has to be copied out before returning: data points into the buffer's own memory,
    // which is freed with bio.
    const Bio bio(BIO_new(BIO_s_mem()));
    if (!bio || write(bio.get()) != 1)
        return false;
    char* data = nullptr;
    const long size = BIO_get_mem_data(bio.get(), &data);
    text.assign(data, static_cast<std::size_t>(size));
    return true;
}

// Creates path with mode, failing when anything has that name already.
bool writeNewFile(const fs::path& path, const std::string& text, mode_t mode, Failure& failure) {
    // O_EXCL makes the test for an existing file and its creation one step, so two runs cannot
    // both create the key. The mode applies from the start, so a private key is at no moment
    // readable by others; the umask can narrow it further.
    const int descriptor =
        open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, mode);
    if (descriptor < 0)
        return failure.set(ExitCode::Io,
                           "cannot create " + path.string() + ": " + systemError(errno) +
                               (errno == EEXIST ? " (a key is never overwritten)" : ""));
    std::size_t written = 0;
    // write may take just part of the text, so the loop goes on from where it stopped, and a call
    // interrupted by a signal is repeated.
    while (written < text.size()) {
        const ssize_t count = write(descriptor, text.data() + written, text.size() - written);
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0) {
            // errno is saved before close and unlink, which can change it. A count of 0 sets no
            // errno and is reported as a full disk. The partial file is removed, or the next run
            // would refuse because the name exists.
            const int error = count < 0 ? errno : ENOSPC;
            close(descriptor);
            unlink(path.c_str());
            return failure.set(ExitCode::Io,
                               "cannot write " + path.string() + ": " + systemError(error));
        }
        written += static_cast<std::size_t>(count);
    }
    // fsync brings out write errors that the system had put off, before the key is reported as
    // made.
    if (fsync(descriptor) != 0 || close(descriptor) != 0) {
        unlink(path.c_str());
        return failure.set(ExitCode::Io,
                           "cannot write " + path.string() + ": " + systemError(errno));
    }
    return true;
}

}  // namespace

// Defined here because the header includes just openssl/types.h, which names EVP_PKEY but does not
// declare EVP_PKEY_free.
void SigningKey::Free::operator()(EVP_PKEY* key) const {
    EVP_PKEY_free(key);
}

SigningKey::SigningKey() = default;
SigningKey::~SigningKey() = default;
// Moving hands over the key and leaves the source with loaded() false; the unique_ptr member rules
// out copies.
SigningKey::SigningKey(SigningKey&&) noexcept = default;
SigningKey& SigningKey::operator=(SigningKey&&) noexcept = default;

bool makeKeyPair(const fs::path& folder, Failure& failure, const char* privateName,
                 const char* publicName) {
    if (!makeFolders(folder, failure))
        return false;
    const std::unique_ptr<EVP_PKEY_CTX, KeyContextFree> context(
        EVP_PKEY_CTX_new_id(EVP_PKEY_ED25519, nullptr));
    EVP_PKEY* made = nullptr;
    if (!context || EVP_PKEY_keygen_init(context.get()) != 1 ||
        EVP_PKEY_keygen(context.get(), &made) != 1)
        return failure.set(ExitCode::Io, "OpenSSL could not make an Ed25519 key");
    const std::unique_ptr<EVP_PKEY, void (*)(EVP_PKEY*)> key(made, EVP_PKEY_free);
    std::string privateText, publicText;
    if (!pemText(
            [&](BIO* bio) {
                return PEM_write_bio_PrivateKey(bio, key.get(), nullptr, nullptr, 0, nullptr,
                                                nullptr);
            },
            privateText) ||
        !pemText([&](BIO* bio) { return PEM_write_bio_PUBKEY(bio, key.get()); }, publicText))
        return failure.set(ExitCode::Io, "OpenSSL could not write the key as PEM");
    // The public half first: a run that fails then leaves no private key without its public
    // one, and a second run refuses to overwrite either.
    const fs::path publicPath = folder / publicName;
    const fs::path privatePath = folder / privateName;
    std::error_code code;
    if (fs::exists(fs::symlink_status(privatePath, code)))
        return failure.set(ExitCode::Io, "cannot create " + privatePath.string() +
                                             ": it exists (a key is never overwritten)");
    if (!writeNewFile(publicPath, publicText, 0644, failure))
        return false;
    if (!writeNewFile(privatePath, privateText, 0600, failure)) {
        unlink(publicPath.c_str());
        return false;
    }
    return true;
}

// Replaces whatever key was held. A file that opens but holds another kind of key, or none, leaves
// the object empty, so loaded() is true after a successful load and false after that failure.
bool SigningKey::load(const fs::path& pem, Failure& failure) {
    std::FILE* file = std::fopen(pem.c_str(), "rb");
    if (!file)
        return failure.set(ExitCode::Io, "cannot read " + pem.string() + ": " + systemError(errno));
    EVP_PKEY* read = PEM_read_PrivateKey(file, nullptr, nullptr, nullptr);
    std::fclose(file);
    key_.reset(read);
    if (!key_ || EVP_PKEY_id(key_.get()) != EVP_PKEY_ED25519) {
        key_.reset();
        return failure.set(ExitCode::Usage, pem.string() +
                                                " is not an Ed25519 private key in PEM form "
                                                "(make one with --make-key)");
    }
    return true;
}

bool SigningKey::sign(const std::string& text, std::string& signature, Failure& failure) const {
    const std::unique_ptr<EVP_MD_CTX, ContextFree> context(EVP_MD_CTX_new());
    unsigned char bytes[64];
    std::size_t size = sizeof bytes;
    // Ed25519 signs the message itself: no digest is named.
    if (!key_ || !context ||
        EVP_DigestSignInit(context.get(), nullptr, nullptr, nullptr, key_.get()) != 1 ||
        EVP_DigestSign(context.get(), bytes, &size,
                       reinterpret_cast<const unsigned char*>(text.data()), text.size()) != 1)
        return failure.set(ExitCode::Io, "OpenSSL could not sign");
    signature.assign(reinterpret_cast<const char*>(bytes), size);
    return true;
}

bool SigningKey::publicHalf(PublicKey& key) const {
    std::string text;
    return key_ && pemText([&](BIO* bio) { return PEM_write_bio_PUBKEY(bio, key_.get()); }, text) &&
           publicKeyFromPem(text, key);
}

bool signList(const SigningKey& key, const std::vector<ManifestEntry>& entries,
              ListEnvelope envelope, std::optional<std::int64_t> expiresInSeconds,
              std::string& list, std::string& signature, Failure& failure) {
    // An updater with keys refuses a signed entry it cannot check by size and SHA-256; lists
    // of older versions of this tool lack them.
    for (const ManifestEntry& entry : entries) {
        if (!entry.shouldBeRemoved && (!entry.size || entry.sha256.empty()))
            return failure.set(ExitCode::BadRelease,
                               "the list's entry " + entry.filename +
                                   " has no size and SHA-256 (an older version of this tool "
                                   "wrote it); publish the release again to sign it");
    }
    const auto now = static_cast<std::int64_t>(std::time(nullptr));
    envelope.published = static_cast<std::uint64_t>(now);
    envelope.expires.reset();
    if (expiresInSeconds)
        envelope.expires =
            static_cast<std::uint64_t>(std::max<std::int64_t>(0, now + *expiresInSeconds));
    list = manifestJson(entries, envelope);
    return key.sign(list, signature, failure);
}

}  // namespace publish
