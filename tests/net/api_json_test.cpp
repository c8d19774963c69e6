// The answer envelope and the two payloads, read from answer texts without a network.

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "net/delta_limits.h"
#include "net/servers_list_reader.h"
#include "net/service_answer.h"
#include "net/update_list_reader.h"
#include "net/updater_api_json.h"
#include "tests/support/log_capture.h"

namespace {

using testing_support::clearCapturedLog;
using testing_support::logContains;

// An answer's bytes and what the readers said of its envelope.
class AnswerParser {
public:
    // Replaces only the text: status_ stays as the last read left it, so status() and error()
    // speak of the new answer only after another read.
    void setAnswer(std::string body) { answer_ = std::move(body); }
    // The list replaces list only when the answer is read.
    bool readUpdateList(updater::UpdateList& list) {
        // status_ is filled in by the reader even when it returns no list, which is how a test can
        // still ask why an answer was refused.
        std::optional<updater::UpdateList> read = net::readUpdateList(answer_, status_);
        if (read)
            list = std::move(*read);
        // Moving out of *read leaves the optional engaged, so has_value() still tells whether the
        // read succeeded.
        return read.has_value();
    }
    // Works as readUpdateList does, with the same answer_ and status_, so the envelope rules hold
    // for both payloads.
    bool readServersList(std::vector<std::string>& servers) {
        std::optional<std::vector<std::string>> read = net::readServersList(answer_, status_);
        if (read)
            servers = std::move(*read);
        return read.has_value();
    }
    // The tests expect the service's own number here, or -66 for a status that can't be read, -65
    // for a response of unknown format and 0 for text that is no JSON.
    int status() const { return status_.status; }
    const std::string& error() const { return status_.error; }

private:
    std::string answer_;
    // Shared by both read methods and kept between reads. Most tests make a new parser for each
    // answer, so that no earlier status shows through.
    net::AnswerStatus status_;
};

// One row of the table below: an answer text and what reading it as a file list must return,
// report and log.
struct EnvelopeCase {
    // Becomes the last part of the test's name, so it must be unique in the table and hold only
    // letters, digits and underscores, as GoogleTest demands.
    const char* name;
    std::string answer;
    bool ok;
    // Checked for refused answers too, since the number tells the kinds of refusal apart.
    int status;
    std::vector<std::string> logged;     // each must appear in the log
    std::vector<std::string> notLogged;  // none of these may appear
};

// Holds no state of its own. Each row runs as a separate test with its own parser and list.
class EnvelopeTest : public testing::TestWithParam<EnvelopeCase> {};

// The file list request reads the envelope first; these answers decide at that step.
TEST_P(EnvelopeTest, ReadsStatusErrorAndShape) {
    const EnvelopeCase& c = GetParam();
    AnswerParser parser;
    parser.setAnswer(c.answer);
    // The captured log is shared by the tests of the process. Without this, a line from an earlier
    // row could satisfy logged or break notLogged.
    clearCapturedLog();
    updater::UpdateList list;
    // EXPECT rather than ASSERT, so that a wrong result still shows the status and the log lines
    // that explain it.
    EXPECT_EQ(parser.readUpdateList(list), c.ok);
    EXPECT_EQ(parser.status(), c.status);
    for (const std::string& text : c.logged)
        EXPECT_TRUE(logContains(text)) << text;
    for (const std::string& text : c.notLogged)
        EXPECT_FALSE(logContains(text)) << text;
}

// The smallest response a file list read accepts. Rows that add it after their status can fail
// only because of the status.
const std::string kFiles = R"("response":{"files":[]})";
// The log line is the text that error() returns with "Json parse error: " put before it. The
// server list test checks both forms.
const std::string kUnknownFormat = "Json parse error: Error: response have unknown format";

// The rows follow the order of the checks. Status comes first: "1" and 1.0 read as 1, while "10",
// true, 1.5 and a missing one give -66. 4294967297 is 2^32 + 1 and would pass as 1 if it were cut
// to 32 bits. A status of 0 or below refuses the answer, and 1 or 7 lets it through. Then the
// response must be an object with an array of objects in files, else -65. An error text alone
// refuses nothing: with status 1 it is just logged, and a top-level error hides the one inside the
// response.
INSTANTIATE_TEST_SUITE_P(
    Answers, EnvelopeTest,
    testing::Values(
        EnvelopeCase{"StringStatusOne", R"({"status":"1",)" + kFiles + "}", true, 1, {}, {"E]["}},
        EnvelopeCase{"NumberStatus", R"({"status":7,)" + kFiles + "}", true, 7, {}, {}},
        EnvelopeCase{"StringStatusTooLong",
                     R"({"status":"10","response":{}})",
                     false,
                     -66,
                     {"Request status: -66", "]: failed"},
                     {}},
        EnvelopeCase{
            "NoStatus", R"({"response":{}})", false, -66, {"]: failed"}, {"Request status"}},
        EnvelopeCase{"StatusOfOtherType",
                     R"({"status":true,"response":{}})",
                     false,
                     -66,
                     {},
                     {"Request status"}},
        EnvelopeCase{"ZeroWithError",
                     R"({"status":0,"error":"x","response":{}})",
                     false,
                     0,
                     {"Request status: 0", "Request error: x"},
                     {}},
        EnvelopeCase{
            "StringZero", R"({"status":"0","response":{}})", false, 0, {"Request status: 0"}, {}},
        EnvelopeCase{"NegativeStatus",
                     R"({"status":-3,"response":{}})",
                     false,
                     -3,
                     {"Request status: -3"},
                     {}},
        EnvelopeCase{"ErrorFromResponse",
                     R"({"status":1,"response":{"error":"inner","files":[]}})",
                     true,
                     1,
                     {"Request error: inner"},
                     {"Request status"}},
        EnvelopeCase{"TopLevelErrorWins",
                     R"({"status":0,"error":"outer","response":{"error":"inner"}})",
                     false,
                     0,
                     {"Request error: outer"},
                     {"inner"}},
        EnvelopeCase{"NotJson", R"({"status":1,)", false, 0, {"]: failed"}, {"Request status"}},
        EnvelopeCase{
            "TrailingGarbage", R"({"status":1,"response":{"files":[]}} x)", false, 0, {}, {}},
        EnvelopeCase{"Empty", "", false, 0, {}, {}},
        EnvelopeCase{"TopLevelArray", R"([{"status":1}])", false, -66, {}, {"Request status"}},
        EnvelopeCase{"TopLevelString", R"("status")", false, -66, {}, {}},
        // The service sends integers; anything else counts as an unreadable status.
        EnvelopeCase{"IntegralDouble", R"({"status":1.0,)" + kFiles + "}", true, 1, {}, {}},
        EnvelopeCase{"Fraction",
                     R"({"status":1.5,)" + kFiles + "}",
                     false,
                     -66,
                     {"Request status: -66"},
                     {}},
        EnvelopeCase{"HugeExponent", R"({"status":1e300,)" + kFiles + "}", false, -66, {}, {}},
        EnvelopeCase{"BeyondInt", R"({"status":4294967297,)" + kFiles + "}", false, -66, {}, {}},
        EnvelopeCase{"NoResponse", R"({"status":1})", false, -65, {kUnknownFormat}, {}},
        EnvelopeCase{"ResponseNotObject",
                     R"({"status":1,"response":[1]})",
                     false,
                     -65,
                     {kUnknownFormat},
                     {}},
        EnvelopeCase{
            "ResponseNumber", R"({"status":1,"response":7})", false, -65, {kUnknownFormat}, {}},
        EnvelopeCase{
            "ResponseText", R"({"status":1,"response":"files"})", false, -65, {kUnknownFormat}, {}},
        EnvelopeCase{"FilesNotArray",
                     R"({"status":1,"response":{"files":{}}})",
                     false,
                     -65,
                     {kUnknownFormat},
                     {}},
        EnvelopeCase{"FileNotObject",
                     R"({"status":1,"response":{"files":[{"filename":"a"},7]}})",
                     false,
                     -65,
                     {kUnknownFormat},
                     {}}),
    [](const testing::TestParamInfo<EnvelopeCase>& info) { return info.param.name; });

TEST(UpdateListTest, ReadsFlagsAndTextsWithDefaults) {
    AnswerParser parser;
    parser.setAnswer(R"({"status":1,"response":{"files":[
        {"filename":"a.dll"},
        {"may_be_modified":false,"may_be_removed":false,"should_be_removed":false,
         "url":"https://h/files/x","filename":"bin/b.exe","md5":"0123456789abcdef0123456789abcdef",
         "access_mode":"0755"},
        {"md5":5,"filename":"c\u0000hidden","url":null,"size":1234}]}})");
    updater::UpdateList list;
    ASSERT_TRUE(parser.readUpdateList(list));
    EXPECT_TRUE(list.updateRequired);  // missing means required
    // Must be an ASSERT, because the lines below index the three entries.
    ASSERT_EQ(list.files.size(), 3u);

    const updater::FileEntry& a = list.files[0];
    EXPECT_EQ(a.filename, "a.dll");
    // The three flags default to true, so an entry that names none of them may be changed and
    // removed.
    EXPECT_TRUE(a.mayBeModified && a.mayBeRemoved && a.shouldBeRemoved);
    EXPECT_EQ(a.url, "");
    EXPECT_EQ(a.md5, "");
    EXPECT_EQ(a.accessMode, "");

    const updater::FileEntry& b = list.files[1];
    // With || inside EXPECT_FALSE a single flag left at its default of true fails the check, so
    // all three must have been read.
    EXPECT_FALSE(b.mayBeModified || b.mayBeRemoved || b.shouldBeRemoved);
    EXPECT_EQ(b.url, "https://h/files/x");
    EXPECT_EQ(b.filename, "bin/b.exe");
    EXPECT_EQ(b.md5, "0123456789abcdef0123456789abcdef");
    EXPECT_EQ(b.accessMode, "0755");

    const updater::FileEntry& c = list.files[2];
    EXPECT_TRUE(c.shouldBeRemoved);
    // size is an optional, and an empty one compares unequal to 1234, so this also proves that it
    // is set.
    EXPECT_EQ(c.size, 1234u);
    // A missing size stays empty instead of reading as 0, which would be a valid size.
    EXPECT_FALSE(a.size.has_value());
    // A text member of the wrong type, here 5 and null, reads as empty and leaves the list
    // readable. Flags, sizes and sha256 are stricter: there a wrong type refuses the list.
    EXPECT_EQ(c.md5, "");
    EXPECT_EQ(c.url, "");
    EXPECT_EQ(c.filename, "c");  // text up to the first NUL
}

TEST(UpdateListTest, ReadsSha256InLowerCase) {
    const std::string lower(64, 'a');
    // Each pair is the member's JSON text and the digest expected from it. In the second, 32 times
    // A and 32 times 9 make 64 digits, of which just the letters change. The last shows that a
    // missing sha256 is accepted as empty, although an empty text given for it is refused.
    const std::pair<std::string, std::string> cases[] = {
        {R"("sha256":")" + lower + "\"", lower},
        {R"("sha256":")" + std::string(32, 'A') + std::string(32, '9') + "\"",
         std::string(32, 'a') + std::string(32, '9')},
        {R"("md5":"x")", ""},  // none listed
    };
    for (const auto& [member, expected] : cases) {
        AnswerParser parser;
        // member goes in behind the file name, inside the entry's own object, so it must be a
        // complete name and value without a comma.
        parser.setAnswer(R"({"status":1,"response":{"files":[{"filename":"a",)" + member + "}]}}");
        updater::UpdateList list;
        ASSERT_TRUE(parser.readUpdateList(list)) << member;
        EXPECT_EQ(list.files.at(0).sha256, expected) << member;
    }
}

// A macro and not a constant, because the compiler joins it with the raw string literals on either
// side. The first sixteen digits hold capital letters, so each digest read from it also shows the
// change to lower case.
#define SHA64 "0123456789ABCDEF0123456789abcdef0123456789abcdef0123456789abcdef"

TEST(UpdateListTest, ReadsTheChunkIndexOfAFile) {
    AnswerParser parser;
    // The two references differ in address and size (40 and 28), so a reader that mixed up chunks
    // and blocks would be noticed.
    parser.setAnswer(R"({"status":1,"response":{"files":[{"filename":"a"},{"filename":"b",)"
                     R"("chunks":{"url":"https://h/i","sha256":")" SHA64 R"(","size":40},)"
                     R"("blocks":{"url":"https://h/s","sha256":")" SHA64 R"(","size":28}}]}})");
    updater::UpdateList list;
    ASSERT_TRUE(parser.readUpdateList(list));
    // An entry without these members gets empty optionals, not references with empty fields.
    EXPECT_FALSE(list.files.at(0).chunks.has_value());
    EXPECT_FALSE(list.files.at(0).blocks.has_value());
    // Must stop the test on failure, because using -> on an empty optional is undefined.
    ASSERT_TRUE(list.files.at(1).blocks.has_value());
    EXPECT_EQ(list.files[1].blocks->url, "https://h/s");
    EXPECT_EQ(list.files[1].blocks->size, 28u);
    ASSERT_TRUE(list.files.at(1).chunks.has_value());
    EXPECT_EQ(list.files[1].chunks->url, "https://h/i");
    EXPECT_EQ(list.files[1].chunks->sha256,
              "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef");
    EXPECT_EQ(list.files[1].chunks->size, 40u);
}

TEST(UpdateListTest, ReadsTheDeltasOfAFile) {
    // base is the digest of the file the delta starts from and must be 64 hex digits: "abc" is
    // refused further down. The delta's own sha256 is just "x" here, and the list is still read.
    const std::string delta =
        R"({"base":")" SHA64 R"(","base_size":9,"url":"https://h/d","size":3,"sha256":"x"})";
    std::string many;
    // Joins copies of the same delta with commas, none before the first. Identical deltas count
    // one by one towards the limit and are not merged.
    for (std::size_t i = 0; i < net::kMaxDeltasPerFile; ++i)
        many += (i ? "," : "") + delta;
    AnswerParser parser;
    parser.setAnswer(R"({"status":1,"response":{"files":[{"filename":"a"},{"filename":"b",)"
                     R"("deltas":[)" +
                     many + "]}]}}");
    updater::UpdateList list;
    ASSERT_TRUE(parser.readUpdateList(list));
    EXPECT_TRUE(list.files.at(0).deltas.empty());
    // A file may name exactly kMaxDeltasPerFile deltas, so the limit itself is still accepted.
    ASSERT_EQ(list.files.at(1).deltas.size(), net::kMaxDeltasPerFile);
    const updater::DeltaRef& read = list.files[1].deltas[0];
    EXPECT_EQ(read.baseSha256, "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef");
    EXPECT_EQ(read.baseSize, 9u);
    EXPECT_EQ(read.url, "https://h/d");
    EXPECT_EQ(read.size, 3u);
    // One more than a file may name is refused with the list.
    parser.setAnswer(R"({"status":1,"response":{"files":[{"filename":"b","deltas":[)" + many + "," +
                     delta + "]}]}}");
    // The surplus delta is well formed, so it is the count that refuses the list. The reader does
    // not cut the surplus off.
    EXPECT_FALSE(parser.readUpdateList(list));
}

// A flag of another type than a JSON boolean, a size that is not a whole number, a sha256
// that is not 64 hex digits or a chunk index (or block sums) or delta named incompletely makes
// the whole list unreadable: "false" or 0 must never read as "delete", and a file must never be
// checked
// against a digest cut short.
TEST(UpdateListTest, WronglyTypedFlagsAndSizesRefuseTheList) {
    // Each text spoils one member of an otherwise readable entry. null is not the same as missing:
    // a missing flag means true, but a flag of null refuses the list. An object such as chunks
    // must bring its address, digest and size, and having just some of them is as bad as having
    // none.
    const char* const members[] = {
        R"("should_be_removed":"false")",
        R"("should_be_removed":0)",
        R"("should_be_removed":null)",
        R"("may_be_modified":"true")",
        R"("may_be_removed":[])",
        R"("size":-1)",
        R"("size":"12")",
        R"("size":1.5)",
        R"("sha256":"0123456789abcdef0123456789abcdef")",  // an MD5's length
        R"("sha256":"0000000000000000000000000000000000000000000000000000000000000000f")",
        R"("sha256":"000000000000000000000000000000000000000000000000000000000000000g")",
        R"("sha256":"00000000000000000000000000000000000000000000000000000000000000\u00000")",
        R"("sha256":"")",
        R"("sha256":null)",
        R"("sha256":12)",
        R"("sha256":["0000000000000000000000000000000000000000000000000000000000000000"])",
        R"("chunks":"https://h/i")",
        R"("chunks":null)",
        R"("chunks":{})",
        R"("chunks":{"sha256":")" SHA64 R"(","size":1})",
        R"("chunks":{"url":7,"sha256":")" SHA64 R"(","size":1})",
        R"("chunks":{"url":"https://h/i","size":1})",
        R"("chunks":{"url":"https://h/i","sha256":"abc","size":1})",
        R"("chunks":{"url":"https://h/i","sha256":")" SHA64 R"("})",
        R"("chunks":{"url":"https://h/i","sha256":")" SHA64 R"(","size":-1})",
        R"("chunks":{"url":"https://h/i","sha256":")" SHA64 R"(","size":"1"})",
        R"("blocks":{"url":"https://h/i","sha256":")" SHA64 R"("})",
        R"("blocks":[])",
        R"("zstd":7)",
        R"("zstd":[])",
        R"("zstd":{"url":"https://h/z"})",
        R"("deltas":{})",
        R"("deltas":[7])",
        R"("deltas":[{"base":")" SHA64 R"(","base_size":1,"url":"https://h/d"}])",
        R"("deltas":[{"base":"abc","base_size":1,"url":"https://h/d","size":1}])",
        R"("deltas":[{"base":")" SHA64 R"(","base_size":-1,"url":"https://h/d","size":1}])",
        R"("deltas":[{"base":")" SHA64 R"(","base_size":1,"url":7,"size":1}])",
        R"("deltas":[{"base_size":1,"url":"https://h/d","size":1}])",
    };
    for (const char* member : members) {
        AnswerParser parser;
        // The entry before the bad one is fine, so the checks below show that one bad member costs
        // the whole list and not just its own entry.
        parser.setAnswer(std::string(R"({"status":1,"response":{"files":[{"filename":"a"},)") +
                         R"({"filename":"b",)" + member + "}]}}");
        clearCapturedLog();
        updater::UpdateList list;
        EXPECT_FALSE(parser.readUpdateList(list)) << member;
        // Entry a was readable, yet it must not reach the caller: a partial list could pass for a
        // complete one.
        EXPECT_TRUE(list.files.empty()) << member;
        // The envelope's status was 1. The refusal replaces it with -65, the same number as for a
        // response of the wrong shape.
        EXPECT_EQ(parser.status(), -65) << member;
    }
    AnswerParser parser;
    // The same strictness holds for the flag of the list itself, not just for those of its files.
    parser.setAnswer(R"({"status":1,"response":{"update_required":"no","files":[]}})");
    updater::UpdateList list;
    EXPECT_FALSE(parser.readUpdateList(list));
}

TEST(UpdateListTest, UpdateRequiredFalseAndNoFiles) {
    AnswerParser parser;
    // An empty files array is a valid answer, unlike a missing or wrongly typed one, which is an
    // unknown format.
    parser.setAnswer(R"({"status":"1","response":{"update_required":false,"files":[]}})");
    updater::UpdateList list;
    ASSERT_TRUE(parser.readUpdateList(list));
    // Differs from the default of true, so the value must come from the answer.
    EXPECT_FALSE(list.updateRequired);
    EXPECT_TRUE(list.files.empty());
}

// The envelope's binding and times are read for the signature check; a malformed one is
// flagged, not refused here, so a list read without keys is read as it always was.
TEST(UpdateListTest, EnvelopeMembersAreReadAndMalformedOnesFlagged) {
    // product and branch come last with defaults, so that rows about the numbers can leave them
    // out.
    struct Case {
        const char* members;
        std::optional<std::uint64_t> published, expires, version;
        bool malformed;
        std::optional<std::string> product = {}, branch = {};
    } cases[] = {
        {"", {}, {}, {}, false},
        {R"(,"published":1765900000,"expires":1768492000)", 1765900000, 1768492000, {}, false},
        {R"(,"product":"player-win","branch":"beta 2","version":7)",
         {},
         {},
         7,
         false,
         "player-win",
         "beta 2"},
        {R"(,"published":"1765900000")", {}, {}, {}, true},
        {R"(,"published":-1)", {}, {}, {}, true},
        {R"(,"expires":1.5)", {}, {}, {}, true},
        {R"(,"version":"7")", {}, {}, {}, true},
        {R"(,"product":1)", {}, {}, {}, true},
        {R"(,"branch":null)", {}, {}, {}, true},
    };
    for (const Case& c : cases) {
        AnswerParser parser;
        // The members stand beside response, not inside it. The fixed text has already closed
        // response, so each row starts with a comma and the last brace closes the envelope.
        parser.setAnswer(std::string(R"({"status":1,"response":{"files":[]})") + c.members + "}");
        updater::UpdateList list;
        // The read succeeds for the malformed rows too. A caller that depends on these members has
        // to look at envelopeMalformed itself.
        ASSERT_TRUE(parser.readUpdateList(list)) << c.members;
        // Comparing optionals checks presence as well as value: for "published":-1 the field must
        // be empty, not 0 or a huge unsigned number.
        EXPECT_EQ(list.published, c.published) << c.members;
        EXPECT_EQ(list.expires, c.expires) << c.members;
        EXPECT_EQ(list.version, c.version) << c.members;
        EXPECT_EQ(list.product, c.product) << c.members;
        EXPECT_EQ(list.branch, c.branch) << c.members;
        EXPECT_EQ(list.envelopeMalformed, c.malformed) << c.members;
    }
}

// A staged rollout's members: read whole, or the envelope flagged as malformed.
TEST(UpdateListTest, RolloutMembersAreReadWholeOrFlagged) {
    const std::string sha(64, 'a');
    // A complete rollout without its braces, so that it can be used in several rows and again at
    // the end.
    const std::string good = R"("release_id":"1.5","list":"updater/rollout/)" + sha +
                             R"(.json","sha256":")" + sha + R"(","percent":10,"halted":false)";
    // In the third row the rollout is good and the candidate mark is a text: the rollout is kept,
    // the mark stays false and the envelope is flagged. An incomplete rollout, such as the last
    // row without halted, is dropped as a whole.
    struct Case {
        std::string members;
        bool rollout, candidate, malformed;
    } cases[] = {
        {R"(,"rollout":{)" + good + "}", true, false, false},
        {R"(,"rollout_candidate":true,"release_id":"1.5")", false, true, false},
        {R"(,"rollout":{)" + good + R"(},"rollout_candidate":"yes")", true, false, true},
        {R"(,"rollout":[])", false, false, true},
        {R"(,"rollout":{"release_id":"1.5","list":"x","sha256":"ab","percent":10,"halted":false})",
         false, false, true},
        {R"(,"rollout":{"release_id":"1.5","list":"x","sha256":")" + sha +
             R"(","percent":101,"halted":false})",
         false, false, true},
        {R"(,"rollout":{"release_id":"1.5","list":"x","sha256":")" + sha + R"(","percent":10})",
         false, false, true},
    };
    for (const Case& c : cases) {
        AnswerParser parser;
        parser.setAnswer(std::string(R"({"status":1,"response":{"files":[]})") + c.members + "}");
        updater::UpdateList list;
        // As with the other envelope members, a bad rollout does not cost the file list.
        ASSERT_TRUE(parser.readUpdateList(list)) << c.members;
        EXPECT_EQ(list.rollout.has_value(), c.rollout) << c.members;
        EXPECT_EQ(list.rolloutCandidate, c.candidate) << c.members;
        EXPECT_EQ(list.envelopeMalformed, c.malformed) << c.members;
    }
    AnswerParser parser;
    // The table checks just that a rollout is present. This answer checks the values, and its two
    // last braces close the rollout and the envelope.
    parser.setAnswer(R"({"status":1,"response":{"files":[]},"rollout":{)" + good + "}}");
    updater::UpdateList list;
    ASSERT_TRUE(parser.readUpdateList(list));
    EXPECT_EQ(list.rollout->releaseId, "1.5");
    EXPECT_EQ(list.rollout->percent, 10u);
    EXPECT_EQ(list.rollout->sha256, sha);
    EXPECT_FALSE(list.rollout->halted);
}

TEST(UpdateListTest, BadElementLeavesTheListUntouched) {
    AnswerParser parser;
    // The element that is no object stands between two good ones, so the list must stay empty even
    // though a was read before the fault was met.
    parser.setAnswer(R"({"status":1,"response":{"files":[{"filename":"a"},[],{"filename":"b"}]}})");
    updater::UpdateList list;
    EXPECT_FALSE(parser.readUpdateList(list));
    EXPECT_TRUE(list.files.empty());
}

TEST(UpdateListTest, DeeplyNestedAndLargeAnswersNeitherCrashNorThrow) {
    constexpr int kDepth = 200000;
    AnswerParser parser;
    // The brackets are balanced, so this is valid JSON. They sit in a member the list does not
    // use, which still has to be parsed to reach files behind it.
    parser.setAnswer(R"({"status":1,"response":{"extra":)" + std::string(kDepth, '[') +
                     std::string(kDepth, ']') + R"(,"files":[]}})");
    updater::UpdateList list;
    // On a thread of its own, as the pool's threads read answers: their stacks are smaller
    // than the main thread's (on Windows much smaller), and a recursive parse of this depth
    // overflows either.
    bool nestedRead = false;
    std::thread reader([&] { nestedRead = parser.readUpdateList(list); });
    // The thread writes nestedRead and list through references. Joining it first makes a plain
    // bool enough and lets this thread use the list again.
    reader.join();
    EXPECT_TRUE(nestedRead);

    std::string many = R"({"status":1,"response":{"files":[)";
    // Each of these entries ends with a comma, so one more without it must close the array. That
    // makes 100000 + 1 = 100001 files.
    for (int i = 0; i < 100000; ++i)
        many += R"({"filename":"f"},)";
    many += R"({"filename":"last"}]}})";
    parser.setAnswer(many);
    updater::UpdateList big;
    ASSERT_TRUE(parser.readUpdateList(big));
    EXPECT_EQ(big.files.size(), 100001u);
    // Finding the closing entry at the back shows that the order was kept and the end not cut off.
    EXPECT_EQ(big.files.back().filename, "last");

    parser.setAnswer(std::string(kDepth, '['));  // unfinished: a parse error, no crash
    EXPECT_FALSE(parser.readUpdateList(list));
}

TEST(ServerListTest, KeepsOrderAndSkipsElementsThatAreNotStrings) {
    AnswerParser parser;
    // b stands before a, so a reader that sorted the servers would fail. 5, null and {} are
    // dropped one by one, while a file list with such an element is refused whole.
    parser.setAnswer(R"({"status":1,"response":{"servers":["https://b",5,null,"https://a",{}]}})");
    std::vector<std::string> servers;
    clearCapturedLog();
    ASSERT_TRUE(parser.readServersList(servers));
    EXPECT_EQ(servers, (std::vector<std::string>{"https://b", "https://a"}));
    EXPECT_TRUE(logContains("server entry is not a string, skipped"));
}

TEST(ServerListTest, ServersOfWrongTypeIsUnknownFormat) {
    // Three ways to have no array of servers: a text in its place, no such member, and a response
    // that is no object. Being lenient with single elements does not extend to the array itself.
    for (const char* answer : {R"({"status":1,"response":{"servers":"a"}})",
                               R"({"status":1,"response":{}})", R"({"status":1,"response":7})"}) {
        AnswerParser parser;
        parser.setAnswer(answer);
        std::vector<std::string> servers;
        clearCapturedLog();
        EXPECT_FALSE(parser.readServersList(servers)) << answer;
        EXPECT_EQ(parser.status(), -65) << answer;
        // error() gives the bare text, and the check below expects it in the log behind its
        // prefix.
        EXPECT_EQ(parser.error(), "Error: response have unknown format");
        EXPECT_TRUE(logContains(kUnknownFormat)) << answer;
    }
}

// The helpers return whether the member is there with the right type, and they write the output in
// both cases. Callers must not expect their old value to survive a failed read.
TEST(ServiceAnswerTest, ReadHelpersReportPresenceAndType) {
    rapidjson::Document document;
    document.Parse(R"({"t":true,"f":false,"s":"text","n":1})");
    bool flag = false;
    EXPECT_TRUE(net::readBool(document, "f", flag));
    // Leaves flag at false, so the true expected after the next call can only have been written by
    // that failed read.
    EXPECT_FALSE(flag);
    // n is the number 1, which is not taken for a boolean.
    EXPECT_FALSE(net::readBool(document, "n", flag));
    EXPECT_TRUE(flag);
    EXPECT_FALSE(net::readBool(document, "missing", flag));
    EXPECT_TRUE(flag);

    // Starts with a text so that the failed read at the end can be seen to clear it and not keep
    // what was there.
    std::string text = "old";
    EXPECT_TRUE(net::readString(document, "s", text));
    EXPECT_EQ(text, "text");
    EXPECT_FALSE(net::readString(document, "t", text));
    EXPECT_EQ(text, "");
}

TEST(QueryTest, ParametersInOrderWithLibcurlEscaping) {
    // The queries are compared as returned text and nothing is sent. The .invalid ending is
    // reserved and belongs to no real host.
    UpdaterAPIJson parser("https://service.invalid");
    // Letters, digits, dots and hyphens pass unescaped, so an ordinary version can be read in the
    // query as it is.
    EXPECT_EQ(parser.checkUpdateQuery("player-win", "0.2.8-250-gba1019320", "release"),
              "?product=player-win&version=0.2.8-250-gba1019320&branch=release");
    // A space becomes %20 and not +, while a real + becomes %2B. Escaping & and = keeps a branch
    // name from adding parameters of its own. The two UTF-8 bytes of the last letter are escaped
    // one by one, as %C3%A9.
    EXPECT_EQ(parser.checkUpdateQuery("p", "1.0_~", "my branch/&=?+\xc3\xa9"),
              "?product=p&version=1.0_~&branch=my%20branch%2F%26%3D%3F%2B%C3%A9");
    // Empty values keep their names in the query, so it has the same three parameters in every
    // case.
    EXPECT_EQ(parser.checkUpdateQuery("", "", ""), "?product=&version=&branch=");
}

}  // namespace
