// Keys documents: the first one, the next ones, a threshold that is not met, a root rotation,
// keys of the wrong kind, and the warning for a list signed by a key the document leaves out.

#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <rapidjson/document.h>
#include <sys/stat.h>

#include <algorithm>
#include <ctime>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/file_text.h"
#include "tests/support/temp_folder.h"
#include "tools/publish/list_signing.h"
#include "tools/publish/published_tree.h"
#include "tools/publish/publisher.h"
#include "tools/publish/release_history.h"

namespace {

namespace fs = std::filesystem;
using namespace publish;
using testing_support::readFile;
using testing_support::writeFile;

// Whether signature is pem's Ed25519 signature over text, checked with OpenSSL alone.
bool verifies(const std::string& pem, const std::string& text, const std::string& signature) {
    // The BIO reads pem's own memory without copying it, so pem must outlive it; here it does, as
    // the caller's string.
    const std::unique_ptr<BIO, void (*)(BIO*)> bio(
        BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())), BIO_free_all);
    // Reads public keys only. Any other text, a private key's PEM included, gives null, and
    // verifies() then returns false.
    const std::unique_ptr<EVP_PKEY, void (*)(EVP_PKEY*)> key(
        PEM_read_bio_PUBKEY(bio.get(), nullptr, nullptr, nullptr), EVP_PKEY_free);
    const std::unique_ptr<EVP_MD_CTX, void (*)(EVP_MD_CTX*)> context(EVP_MD_CTX_new(),
                                                                     EVP_MD_CTX_free);
    // The digest is null because Ed25519 does its own hashing, and OpenSSL verifies it only in
    // this one-shot form. Each result is compared with 1, since OpenSSL can report an error as a
    // negative number, which would count as true.
    return key && context &&
           EVP_DigestVerifyInit(context.get(), nullptr, nullptr, nullptr, key.get()) == 1 &&
           EVP_DigestVerify(context.get(), reinterpret_cast<const unsigned char*>(signature.data()),
                            signature.size(), reinterpret_cast<const unsigned char*>(text.data()),
                            text.size()) == 1;
}

// How many of pems verify one of the 64-byte signatures concatenated in signatures.
std::size_t signers(const std::vector<std::string>& pems, const std::string& text,
                    const std::string& signatures) {
    // A leftover of less than 64 bytes fails the test here, and the loop below then skips it.
    // EXPECT is used because gtest's ASSERT macros cannot return from a function that has a value.
    EXPECT_EQ(signatures.size() % 64, 0u);
    std::size_t count = 0;
    for (const std::string& pem : pems) {
        for (std::size_t at = 0; at + 64 <= signatures.size(); at += 64)
            if (verifies(pem, text, signatures.substr(at, 64))) {
                ++count;
                // A key counts once however many of the signatures are its own, so two signatures
                // by one root give 1, not 2.
                break;
            }
    }
    return count;
}

// Every command goes through run() on the one tree. signKeys() and rotateRoot() fill in its
// options, and document(), pems() and signersOf() read back what was written to disk. Refusals
// come back in the Result instead of failing the test, so a test can check their code and message.
class KeysDocumentTest : public testing::Test {
protected:
    // Publishes an unsigned release, so each test starts from a tree with a live list but no keys
    // document.
    void SetUp() override {
        writeFile(folder_.path() / "release/app", "binary");
        PublishOptions o;
        o.release = folder_.path() / "release";
        o.out = tree();
        o.branch = "release";
        o.filesUrl = "https://files.example";
        o.servers = {"https://mirror.example"};
        o.quiet = true;
        // A fatal failure in SetUp keeps gtest from running the test body on a tree that was not
        // built.
        ASSERT_TRUE(run(o).ok);
    }
    fs::path tree() const { return folder_.path() / "tree"; }

    // A new key pair; root ones under the root names. Returns its folder.
    fs::path key(const std::string& name, bool root) {
        // One folder per name, so the path helpers below can find a key again by its name alone.
        const fs::path folder = folder_.path() / name;
        Failure failure;
        EXPECT_TRUE(
            root ? makeKeyPair(folder, failure, kRootPrivateKeyFileName, kRootPublicKeyFileName)
                 : makeKeyPair(folder, failure))
            << failure.message;
        return folder;
    }
    // This helper and the two after it only put a path together; key() must have made the pair
    // first. The root helpers fit keys made with root set, and listPublic() fits those made
    // without it.
    fs::path rootPrivate(const std::string& name) {
        return folder_.path() / name / kRootPrivateKeyFileName;
    }
    fs::path rootPublic(const std::string& name) {
        return folder_.path() / name / kRootPublicKeyFileName;
    }
    fs::path listPublic(const std::string& name) {
        return folder_.path() / name / kPublicKeyFileName;
    }

    // out holds the JSON summary, as run() sets json, and warnings the text of the separate
    // warning stream.
    struct Result {
        bool ok = false;
        Failure failure;
        std::string out;
        std::string warnings;
    };
    // Takes the options by value, so setting out and json here leaves the caller's copy as it was
    // for further runs.
    Result run(PublishOptions o) {
        o.out = tree();
        o.json = true;
        Result result;
        std::ostringstream out, warnings;
        result.ok = runCommand(o, out, &warnings, result.failure);
        result.out = out.str();
        result.warnings = warnings.str();
        return result;
    }
    // roots are private key files, which sign; lists are public ones, which the document names.
    // Without a threshold a later document keeps the one in force, and stating one there is
    // refused as a usage error.
    Result signKeys(std::vector<fs::path> roots, std::vector<fs::path> lists,
                    std::optional<unsigned> threshold = {}) {
        PublishOptions o;
        o.command = Command::SignKeys;
        o.rootKeys = std::move(roots);
        o.listKeys = std::move(lists);
        o.threshold = threshold;
        return run(o);
    }
    // The old roots are given as private keys because they sign, the new ones as public keys
    // because they are only named. The list keys are not passed: the new document takes them over
    // from the current one. The threshold is that of the new roots.
    Result rotateRoot(std::vector<fs::path> oldRoots, std::vector<fs::path> newRoots,
                      std::optional<unsigned> threshold = {}) {
        PublishOptions o;
        o.command = Command::RotateRoot;
        o.rootKeys = std::move(oldRoots);
        o.newRoots = std::move(newRoots);
        o.threshold = threshold;
        return run(o);
    }
    // Keys document n of the tree, parsed.
    rapidjson::Document document(unsigned n) {
        // Parse() copies the strings it keeps, so the temporary text from readFile may go away
        // afterwards.
        rapidjson::Document parsed;
        parsed.Parse(readFile(keysDocumentPath(tree(), n)).c_str());
        EXPECT_FALSE(parsed.HasParseError()) << n;
        return parsed;
    }
    // Keeps the document's order, which the tests compare as well.
    std::vector<std::string> pems(const rapidjson::Value& keys) {
        std::vector<std::string> texts;
        for (const rapidjson::Value& key : keys.GetArray())
            texts.emplace_back(key.GetString());
        return texts;
    }
    // Checks the signatures against the file's exact bytes, not against the parsed document,
    // because any change of spacing or order would break them.
    std::size_t signersOf(unsigned n, const std::vector<std::string>& candidates) {
        const fs::path path = keysDocumentPath(tree(), n);
        return signers(candidates, readFile(path), readFile(signaturePath(path)));
    }

    testing_support::TempFolder folder_;
};

TEST_F(KeysDocumentTest, FirstAndNextDocumentsAndTheirSignatures) {
    key("rootA", true);
    key("rootB", true);
    key("list1", false);
    key("list2", false);
    // The word struct is needed because the function stat has the same name.
    struct stat info {};
    ASSERT_EQ(stat(rootPrivate("rootA").c_str(), &info), 0);
    // The mask drops the file type bits. 0600 lets only the owner read and write the private key.
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    // The first: its roots are the signing keys, 2 of them needed from then on.
    Result first = signKeys({rootPrivate("rootA"), rootPrivate("rootB")}, {listPublic("list1")}, 2);
    ASSERT_TRUE(first.ok) << first.failure.message;
    const rapidjson::Document one = document(1);
    EXPECT_STREQ(one["type"].GetString(), "brumewell-keys");
    EXPECT_EQ(one["version"].GetUint64(), 1u);
    const auto now = static_cast<std::uint64_t>(std::time(nullptr));
    // No expiry was given, and the document gets 365 days, or 31,536,000 seconds. The clock is
    // read after signing, hence the tolerance of 60 seconds.
    EXPECT_NEAR(static_cast<double>(one["expires"].GetUint64()), double(now + 365 * 86400), 60);
    EXPECT_EQ(one["roots"]["threshold"].GetUint(), 2u);
    const std::vector<std::string> roots = pems(one["roots"]["keys"]);
    // signKeys() was given private keys, while the document holds their public halves, as the
    // exact text of the public key files and in the order the roots were given.
    EXPECT_EQ(roots, (std::vector<std::string>{readFile(rootPublic("rootA")),
                                               readFile(rootPublic("rootB"))}));
    EXPECT_EQ(pems(one["list_keys"]), std::vector<std::string>{readFile(listPublic("list1"))});
    // The path without a number is the current document, byte for byte the same as the newest
    // numbered one.
    EXPECT_EQ(readFile(keysDocumentPath(tree())), readFile(keysDocumentPath(tree(), 1)));
    // Two signatures of 64 bytes, one from each root.
    EXPECT_EQ(readFile(signaturePath(keysDocumentPath(tree()))).size(), 128u);
    EXPECT_EQ(signersOf(1, roots), 2u);
    // A counter-check: a key that is named in the document but did not sign it is not counted.
    EXPECT_EQ(signersOf(1, {readFile(listPublic("list1"))}), 0u);
    EXPECT_NE(first.out.find("\"version\":1"), std::string::npos) << first.out;

    // The next one names other list keys (list1 revoked), same roots, signed by both; the
    // first stays as it was.
    const std::string firstText = readFile(keysDocumentPath(tree(), 1));
    EXPECT_EQ(first.out.find("nginx.conf does not serve"), std::string::npos);
    // A configuration without a route for the keys documents. It does not stop the signing; the
    // summary only mentions it.
    writeFile(tree() / "nginx.conf", "server { root /srv; }\n");  // an older version's
    // The roots are passed in the other order and without a threshold. Document 2 must still list
    // them as document 1 did, with a threshold of 2, so both are taken from the current document
    // and not from the command line.
    Result next = signKeys({rootPrivate("rootB"), rootPrivate("rootA")}, {listPublic("list2")});
    ASSERT_TRUE(next.ok) << next.failure.message;
    EXPECT_NE(next.out.find("nginx.conf does not serve the keys documents"), std::string::npos)
        << next.out;
    const rapidjson::Document two = document(2);
    EXPECT_EQ(two["version"].GetUint64(), 2u);
    EXPECT_EQ(pems(two["roots"]["keys"]), roots);
    EXPECT_EQ(two["roots"]["threshold"].GetUint(), 2u);
    EXPECT_EQ(pems(two["list_keys"]), std::vector<std::string>{readFile(listPublic("list2"))});
    EXPECT_EQ(signersOf(2, roots), 2u);
    EXPECT_EQ(readFile(keysDocumentPath(tree())), readFile(keysDocumentPath(tree(), 2)));
    // Numbered documents are not rewritten: the next one adds a file and changes only the current
    // copy.
    EXPECT_EQ(readFile(keysDocumentPath(tree(), 1)), firstText);

    PublishOptions show;
    show.command = Command::ShowKeys;
    const Result shown = run(show);
    ASSERT_TRUE(shown.ok);
    rapidjson::Document summary;
    summary.Parse(shown.out.c_str());
    EXPECT_EQ(summary["version"].GetUint64(), 2u);
    // Fatal, because rapidjson does not allow reading element 0 of an empty array.
    ASSERT_EQ(summary["list_keys"].Size(), 1u);
    // The summary shows each list key as a short text of 16 characters, not as its PEM.
    EXPECT_EQ(std::string(summary["list_keys"][0].GetString()).size(), 16u);
}

TEST_F(KeysDocumentTest, RefusedWithoutTheThresholdOrWithKeysOfTheWrongKind) {
    // All four are proper root pairs; stranger is simply never named in a document, so it is
    // refused for that and not for its kind.
    for (const char* name : {"rootA", "rootB", "rootC", "stranger"})
        key(name, true);
    key("list1", false);
    // Each case breaks one rule of a first document. List keys are copied into the published
    // document, so a private key among them has to be refused before anything is written.
    const struct {
        const char* what;
        std::vector<fs::path> roots, lists;
        std::optional<unsigned> threshold;
        const char* reason;
    } firstCases[] = {
        {"a threshold above the roots",
         {rootPrivate("rootA")},
         {listPublic("list1")},
         2,
         "threshold of 2 needs as many roots"},
        {"a public key as a root key",
         {rootPublic("rootA")},
         {listPublic("list1")},
         {},
         "is not an Ed25519 private key"},
        {"a private key as a list key",
         {rootPrivate("rootA")},
         {rootPrivate("rootB")},
         {},
         "is a private key; give its public half"},
        {"a list key that is no key",
         {rootPrivate("rootA")},
         {tree() / "nginx.conf"},
         {},
         "is not an Ed25519 public key"},
    };
    for (const auto& c : firstCases) {
        const Result result = signKeys(c.roots, c.lists, c.threshold);
        EXPECT_FALSE(result.ok) << c.what;
        EXPECT_EQ(result.failure.code, ExitCode::BadRelease) << c.what;
        EXPECT_NE(result.failure.message.find(c.reason), std::string::npos)
            << c.what << ": " << result.failure.message;
        // A refusal leaves no keys folder behind, so every case in the loop is still a first
        // document.
        EXPECT_FALSE(fs::exists(keysFolder(tree()))) << c.what;
    }
    // Makes document 1 with three roots, any two of which can sign. The cases below rely on it, so
    // its failure ends the test.
    ASSERT_TRUE(signKeys({rootPrivate("rootA"), rootPrivate("rootB"), rootPrivate("rootC")},
                         {listPublic("list1")}, 2)
                    .ok);
    const std::string current = readFile(keysDocumentPath(tree()));
    // The threshold counts different keys: rootB given twice is one root of the two needed.
    const struct {
        const char* what;
        std::vector<fs::path> roots;
        const char* reason;
    } nextCases[] = {
        {"one root of a 2-of-3", {rootPrivate("rootB")}, "threshold of keys document 1 is 2"},
        {"the same root twice",
         {rootPrivate("rootB"), rootPrivate("rootB")},
         "threshold of keys document 1 is 2"},
        {"a key that is not a root",
         {rootPrivate("rootA"), rootPrivate("stranger")},
         "is not a root of keys document 1"},
    };
    for (const auto& c : nextCases) {
        const Result result = signKeys(c.roots, {listPublic("list1")});
        EXPECT_FALSE(result.ok) << c.what;
        EXPECT_EQ(result.failure.code, ExitCode::BadRelease) << c.what;
        EXPECT_NE(result.failure.message.find(c.reason), std::string::npos)
            << c.what << ": " << result.failure.message;
        // The rotation gets the same signing roots and a valid new root, so it can only be refused
        // for those who sign. It must hold to the current document's threshold just as signKeys()
        // does.
        const Result rotation = rotateRoot(c.roots, {rootPublic("stranger")});
        EXPECT_FALSE(rotation.ok) << c.what;
        EXPECT_EQ(rotation.failure.code, ExitCode::BadRelease) << c.what;
    }
    // After three refused signings and three refused rotations the current document is unchanged,
    // and no document 2 was left half made.
    EXPECT_EQ(readFile(keysDocumentPath(tree())), current);
    EXPECT_FALSE(fs::exists(keysDocumentPath(tree(), 2)));
    // Both keys are roots and enough of them sign, so only the stated threshold is wrong. That is
    // why the code is Usage here and BadRelease above.
    const Result other =
        signKeys({rootPrivate("rootA"), rootPrivate("rootC")}, {listPublic("list1")}, 1);
    EXPECT_FALSE(other.ok);  // the threshold is the roots', changed by rotate-root only
    EXPECT_EQ(other.failure.code, ExitCode::Usage);
    // The same two keys pass once no threshold is stated.
    EXPECT_TRUE(signKeys({rootPrivate("rootA"), rootPrivate("rootC")}, {listPublic("list1")}).ok);
}

// Signed by the old roots, the rotation names the new ones; the documents after it are signed
// by the new roots, and the old ones no longer can.
TEST_F(KeysDocumentTest, RotateRootThenSignWithTheNewRoots) {
    for (const char* name : {"old", "new1", "new2"})
        key(name, true);
    key("list1", false);
    // A single root and no threshold: this root alone can sign the next document.
    ASSERT_TRUE(signKeys({rootPrivate("old")}, {listPublic("list1")}).ok);
    const Result rotation =
        rotateRoot({rootPrivate("old")}, {rootPublic("new1"), rootPublic("new2")}, 2);
    ASSERT_TRUE(rotation.ok) << rotation.failure.message;
    const rapidjson::Document two = document(2);
    const std::vector<std::string> newRoots = pems(two["roots"]["keys"]);
    EXPECT_EQ(newRoots, (std::vector<std::string>{readFile(rootPublic("new1")),
                                                  readFile(rootPublic("new2"))}));
    EXPECT_EQ(two["roots"]["threshold"].GetUint(), 2u);
    // The rotation was given no list keys, so list1 comes from document 1.
    EXPECT_EQ(pems(two["list_keys"]), std::vector<std::string>{readFile(listPublic("list1"))});
    // Only the old root has signed the rotation. The new roots gave just their public halves, so
    // none of the signatures can be theirs.
    EXPECT_EQ(signersOf(2, {readFile(rootPublic("old"))}), 1u);
    EXPECT_EQ(signersOf(2, newRoots), 0u);

    EXPECT_FALSE(signKeys({rootPrivate("old")}, {listPublic("list1")}).ok);
    EXPECT_FALSE(signKeys({rootPrivate("new1")}, {listPublic("list1")}).ok);  // 2 of 2
    ASSERT_TRUE(signKeys({rootPrivate("new1"), rootPrivate("new2")}, {listPublic("list1")}).ok);
    EXPECT_EQ(signersOf(3, newRoots), 2u);
    // The two refused attempts used up no number: the document after 2 is 3.
    EXPECT_EQ(document(3)["version"].GetUint64(), 3u);
}

// A list signed by a key the current document does not name still goes out, with one warning
// on standard error and in the summary; a key it names draws none, and neither does a tree
// without a document.
TEST_F(KeysDocumentTest, ListSignedByAKeyOutsideTheDocumentWarns) {
    key("root", true);
    key("list1", false);
    key("list2", false);
    // Signs the live list from SetUp again, with list2, which the document made below does not
    // name.
    PublishOptions resign;
    resign.command = Command::Resign;
    resign.branch = "release";
    resign.signingKey = folder_.path() / "list2" / kPrivateKeyFileName;
    // There is no keys document yet, so there is nothing to compare the signing key with.
    Result quiet = run(resign);
    ASSERT_TRUE(quiet.ok) << quiet.failure.message;
    EXPECT_EQ(quiet.warnings, "");
    ASSERT_TRUE(signKeys({rootPrivate("root")}, {listPublic("list1")}).ok);
    for (Command command : {Command::Resign, Command::Rollback, Command::Publish}) {
        // A copy for each command, so that resign still holds its own options for the last run.
        PublishOptions o = resign;
        o.command = command;
        o.release = folder_.path() / "release";
        o.filesUrl = "https://files.example";
        o.replace = true;
        o.quiet = true;  // the warning is said all the same
        if (command == Command::Rollback) {
            // SetUp did not name its release, so the id is read from the history. That publish
            // also makes sure there is an entry for front() to return.
            o.releaseId = readHistory(historyFolder(tree(), "release")).front().id;
        }
        const Result warned = run(o);
        ASSERT_TRUE(warned.ok) << warned.failure.message;
        EXPECT_NE(warned.warnings.find("is not in keys document 1: updaters built with root keys "
                                       "will refuse this list"),
                  std::string::npos)
            << warned.warnings;
        // One line break means one warning line, even though the list is signed and published in
        // the same run.
        EXPECT_EQ(std::count(warned.warnings.begin(), warned.warnings.end(), '\n'), 1);
        EXPECT_NE(warned.out.find("\"warnings\":[\"warning: the signing key "), std::string::npos)
            << warned.out;
    }
    // The same command with the key the document names, so the signing key alone decides about the
    // warning.
    resign.signingKey = folder_.path() / "list1" / kPrivateKeyFileName;
    const Result listed = run(resign);
    ASSERT_TRUE(listed.ok);
    EXPECT_EQ(listed.warnings, "");
}

}  // namespace
