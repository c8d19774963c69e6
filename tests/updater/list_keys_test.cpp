// Which list keys a run trusts when the build names root keys: the keys documents a server
// holds, traced to the roots the installation trusts, with rotation and revocation.

#include "updater/tasks/list_keys.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/file_text.h"
#include "tests/support/temp_folder.h"
#include "updater/tasks/published_state.h"

namespace {

namespace fs = std::filesystem;
using updater::tasks::findListKeys;
using updater::tasks::ListKeysResult;
using updater::tasks::RootKeys;

// Fixed instead of read from the clock, so expiry comes out the same on any day: documents default
// to an hour past this moment, and the tests move now or the expiry around it.
constexpr std::uint64_t kNow = 1800000000;
constexpr const char* kServer = "https://mirror.test";

// An Ed25519 key pair made for the test.
class Key {
public:
    // Generates the pair and writes its public half as PEM text into a memory BIO, because both
    // the built-in roots and the keys inside a document are given as PEM. The private half stays
    // in key_ for sign().
    Key() {
        EVP_PKEY* made = nullptr;
        const std::unique_ptr<EVP_PKEY_CTX, void (*)(EVP_PKEY_CTX*)> context(
            EVP_PKEY_CTX_new_id(EVP_PKEY_ED25519, nullptr), EVP_PKEY_CTX_free);
        EVP_PKEY_keygen_init(context.get());
        EVP_PKEY_keygen(context.get(), &made);
        key_.reset(made);
        const std::unique_ptr<BIO, void (*)(BIO*)> bio(BIO_new(BIO_s_mem()), BIO_free_all);
        PEM_write_bio_PUBKEY(bio.get(), key_.get());
        char* data = nullptr;
        // data points into memory the BIO owns, so the text must be copied into publicPem_ before
        // the BIO is freed at the end of the constructor.
        const long size = BIO_get_mem_data(bio.get(), &data);
        publicPem_.assign(data, static_cast<std::size_t>(size));
    }

    const std::string& publicPem() const { return publicPem_; }

    // Returns the raw signature, 64 bytes that may include zeros, which is why the string is built
    // with an explicit size.
    std::string sign(const std::string& text) const {
        const std::unique_ptr<EVP_MD_CTX, void (*)(EVP_MD_CTX*)> context(EVP_MD_CTX_new(),
                                                                         EVP_MD_CTX_free);
        unsigned char signature[64];
        std::size_t size = sizeof signature;
        // The digest argument must stay null: Ed25519 hashes internally and takes the whole
        // message in one EVP_DigestSign call.
        EVP_DigestSignInit(context.get(), nullptr, nullptr, nullptr, key_.get());
        EVP_DigestSign(context.get(), signature, &size,
                       reinterpret_cast<const unsigned char*>(text.data()), text.size());
        return std::string(reinterpret_cast<const char*>(signature), size);
    }

private:
    std::unique_ptr<EVP_PKEY, void (*)(EVP_PKEY*)> key_{nullptr, EVP_PKEY_free};
    std::string publicPem_;
};

std::vector<std::string> pems(const std::vector<const Key*>& keys) {
    std::vector<std::string> texts;
    for (const Key* key : keys)
        texts.push_back(key->publicPem());
    return texts;
}

// What a test wants published, with signers kept apart from roots so that a document can be signed
// by keys it does not name, or by one key twice. The pointers don't own their keys, which must
// outlive the document. Expiry comes last so that most initialisers can leave it out.
struct Document {
    std::uint64_t version;
    std::vector<const Key*> roots;  // who signs the next one
    unsigned threshold;
    std::vector<const Key*> listKeys;
    std::vector<const Key*> signers;
    std::uint64_t expires = kNow + 3600;
};

// Writes the document as JSON. The returned text is exactly what gets signed and served, so its
// bytes must not be reformatted between the two.
std::string documentText(const Document& d) {
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    const auto keys = [&](const std::vector<const Key*>& list) {
        writer.StartArray();
        for (const std::string& pem : pems(list))
            writer.String(pem.c_str());
        writer.EndArray();
    };
    writer.StartObject();
    writer.Key("type");
    writer.String("brumewell-keys");
    writer.Key("version");
    writer.Uint64(d.version);
    writer.Key("expires");
    writer.Uint64(d.expires);
    writer.Key("roots");
    writer.StartObject();
    writer.Key("threshold");
    writer.Uint(d.threshold);
    writer.Key("keys");
    keys(d.roots);
    writer.EndObject();
    writer.Key("list_keys");
    keys(d.listKeys);
    writer.EndObject();
    return buffer.GetString();
}

// A server's keys documents: the current one and every one by version.
class Server {
public:
    // Signs the text once per signer and joins the raw signatures without separators, so two
    // signers give 128 bytes. A newer version replaces the current document but leaves the earlier
    // numbered ones, which a run needs to follow a rotation; the same version again overwrites
    // both copies.
    void publish(const Document& d) {
        const std::string text = documentText(d);
        std::string signatures;
        for (const Key* signer : d.signers)
            signatures += signer->sign(text);
        const std::string numbered =
            std::string(kServer) + "/updater/keys/" + std::to_string(d.version) + ".json";
        files_[numbered] = files_[std::string(kServer) + "/updater/keys.json"] = text;
        files_[numbered + ".sig"] = files_[std::string(kServer) + "/updater/keys.json.sig"] =
            signatures;
    }
    // Drops just the path given; its signatures and the numbered copy stay.
    void remove(const std::string& path) { files_.erase(kServer + path); }
    // Gives the stored text itself, so a test can alter it in place. A change reaches this one
    // path and not the numbered copy, and an unknown path creates an empty file.
    std::string& file(const std::string& path) { return files_[kServer + path]; }

    updater::tasks::FetchSmallFile fetch() {
        return [this](const std::string& url, std::size_t maxBytes, std::string& body) {
            // Counted before the lookup, so failed requests count too. A file over the size limit
            // fails just like a missing one and leaves body untouched.
            ++fetches;
            const auto found = files_.find(url);
            if (found == files_.end() || found->second.size() > maxBytes)
                return false;
            body = found->second;
            return true;
        };
    }

    int fetches = 0;

private:
    std::map<std::string, std::string> files_;
};

// Keys, server and folder are new for each test. Within a test the folder carries the kept
// document from one call to the next, so the order of calls matters.
class ListKeys : public ::testing::Test {
protected:
    ListKeysResult find(const RootKeys& builtin, std::vector<std::string>& keys,
                        std::uint64_t now = kNow) {
        return findListKeys(server.fetch(), kServer, builtin, folder.path(), now, keys);
    }
    // A run expected to succeed. It can also change the kept document, which some tests rely on to
    // set up an existing installation.
    std::vector<std::string> trusted(const RootKeys& builtin) {
        std::vector<std::string> keys;
        EXPECT_EQ(find(builtin, keys), ListKeysResult::kFound);
        return keys;
    }
    fs::path kept() const { return folder.path() / updater::tasks::kKeysStateFileName; }

    Key root1, root2, root3, list1, list2, stranger;
    Server server;
    testing_support::TempFolder folder;
};

TEST_F(ListKeys, AFirstRunTrustsTheDocumentItsRootsSignedAndKeepsIt) {
    server.publish({1, {&root1}, 1, {&list1, &list2}, {&root1}});
    EXPECT_EQ(trusted({{root1.publicPem()}, 1}), pems({&list1, &list2}));
    EXPECT_EQ(testing_support::readFile(kept()), server.file("/updater/keys.json"));
}

// Whatever the document says, it is taken only when the trusted roots signed it: a key
// outside them, too few of them, one of them twice, or bytes changed after signing.
TEST_F(ListKeys, ADocumentTheRootsDidNotSignIsRefusedAndNotKept) {
    const RootKeys two = {pems({&root1, &root2}), 2};
    struct Case {
        const char* name;
        Document document;
        RootKeys builtin;
    } cases[] = {
        {"another_key", {1, {&stranger}, 1, {&list1}, {&stranger}}, {{root1.publicPem()}, 1}},
        {"threshold_not_met", {1, {&root1, &root2}, 2, {&list1}, {&root1}}, two},
        {"one_root_twice", {1, {&root1, &root2}, 2, {&list1}, {&root1, &root1}}, two},
        {"expired", {1, {&root1}, 1, {&list1}, {&root1}, kNow - 1}, {{root1.publicPem()}, 1}},
    };
    // The first three cases fail on who signed; the expired one is properly signed by the trusted
    // root and fails on time alone, one second before kNow.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        server.publish(c.document);
        std::vector<std::string> keys;
        EXPECT_EQ(find(c.builtin, keys), ListKeysResult::kRefused);
        EXPECT_TRUE(keys.empty());
        // Also keeps the cases independent: a document left here would be the starting point of
        // the next one.
        EXPECT_FALSE(fs::exists(kept()));
    }
    server.publish({1, {&root1}, 1, {&list1}, {&root1}});
    // Changes one letter of a member name, so the text is still well-formed JSON but no longer the
    // bytes root1 signed.
    server.file("/updater/keys.json")[server.file("/updater/keys.json").find("list_keys")] = 'L';
    std::vector<std::string> keys;
    EXPECT_EQ(find({{root1.publicPem()}, 1}, keys), ListKeysResult::kRefused);
    // The counterpart that must pass: both roots sign, in the reverse of their listed order, and
    // the threshold of two is met.
    server.publish({1, {&root1, &root2}, 2, {&list1}, {&root2, &root1}});
    EXPECT_EQ(trusted(two), pems({&list1}));
}

TEST_F(ListKeys, AKeyLeftOutOfANewerDocumentIsRevokedAndAnOlderDocumentIsRefused) {
    const RootKeys builtin = {{root1.publicPem()}, 1};
    server.publish({1, {&root1}, 1, {&list1, &list2}, {&root1}});
    // Copied by value, since the next publish overwrites the entry that file() refers to.
    const std::string first = server.file("/updater/keys.json");
    const std::string firstSignature = server.file("/updater/keys.json.sig");
    ASSERT_EQ(trusted(builtin), pems({&list1, &list2}));
    server.publish({2, {&root1}, 1, {&list2}, {&root1}});
    EXPECT_EQ(trusted(builtin), pems({&list2}));
    // A mirror that serves the first document again: refused, the newer one stays kept.
    server.file("/updater/keys.json") = first;
    // Restored together with its text, so the old document is validly signed and unexpired; what
    // counts against it is version 1 when version 2 is kept.
    server.file("/updater/keys.json.sig") = firstSignature;
    std::vector<std::string> keys;
    EXPECT_EQ(find(builtin, keys), ListKeysResult::kRefused);
    EXPECT_NE(testing_support::readFile(kept()), first);
}

// Roots rotated from root1 to root2 (document 2, signed by root1), then a document signed by
// root2 alone: installations that trusted root1, by their kept document or by their build,
// follow the chain; one built with root2 takes the newest document directly.
TEST_F(ListKeys, ARotatedRootIsFollowedByOldAndNewInstallations) {
    server.publish({1, {&root1}, 1, {&list1}, {&root1}});
    const RootKeys oldBuild = {{root1.publicPem()}, 1};
    ASSERT_EQ(trusted(oldBuild), pems({&list1}));  // an installation from before the rotation
    server.publish({2, {&root2}, 1, {&list1}, {&root1}});
    server.publish({3, {&root2}, 1, {&list2}, {&root2}});

    // Starts from kept document 1, which names root1, while document 3 is signed by root2 alone.
    // Document 2 links them: root1 signed it and it names root2.
    EXPECT_EQ(trusted(oldBuild), pems({&list2}));
    // Without this the next run would start from the kept document and not test the roots of the
    // build.
    fs::remove(kept());
    EXPECT_EQ(trusted(oldBuild), pems({&list2}));  // a fresh installation of an old build
    fs::remove(kept());
    server.fetches = 0;
    EXPECT_EQ(trusted({{root2.publicPem()}, 1}), pems({&list2}));
    EXPECT_EQ(server.fetches, 2);  // the current document and its signatures only

    // A rotation the old roots did not sign breaks the chain.
    server.publish({4, {&root3}, 1, {&list1}, {&stranger}});
    // Its signature matches root3, but root3 is introduced by document 4, which neither root1 nor
    // root2 signed.
    server.publish({5, {&root3}, 1, {&list1}, {&root3}});
    std::vector<std::string> keys;
    EXPECT_EQ(find(oldBuild, keys), ListKeysResult::kRefused);
}

TEST_F(ListKeys, AKeptDocumentServesWhileTheServerHasNone) {
    const RootKeys builtin = {{root1.publicPem()}, 1};
    std::vector<std::string> keys;
    // Nothing served and nothing kept counts as unreachable, not refused.
    EXPECT_EQ(find(builtin, keys), ListKeysResult::kUnreachable);
    server.publish({1, {&root1}, 1, {&list1}, {&root1}});
    ASSERT_EQ(trusted(builtin), pems({&list1}));
    server.remove("/updater/keys.json");
    EXPECT_EQ(trusted(builtin), pems({&list1}));
    // The kept document expires at kNow + 3600, so at kNow + 7200 it can no longer stand in for
    // the server.
    EXPECT_EQ(find(builtin, keys, kNow + 7200), ListKeysResult::kUnreachable);  // it expired
}

}  // namespace
