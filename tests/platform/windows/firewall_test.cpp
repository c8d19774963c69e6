/*
 * Runs the firewall check, the firewall opening and WindowsFirewallManager against the fake
 * backend. Two tables drive most of it: a case's setUp lists entries or plans a failure at the nth
 * call of a step, then the test body makes one call under a LogCapture and compares what came
 * back, what is stored and what was logged. The planned numbers follow the order of calls inside
 * the manager, so reordering those calls moves a failure elsewhere and the case must be adapted.
 * The last two tests use the manager directly.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "../log_capture.h"
#include "fake_firewall.h"
#include "platform/windows/windows_firewall_manager.h"

namespace {

using fake::Step;
using platform::HResult;

const std::filesystem::path kUpdater = "/opt/bw/BrumewellClient";
const std::filesystem::path kPlayer = "/opt/bw/lib/Brumewell";
// The same two paths as wide text, because the fake keys its entries that way. Each pair must stay
// equal, or a listed application would look unlisted.
const std::wstring kUpdaterW = L"/opt/bw/BrumewellClient";
const std::wstring kPlayerW = L"/opt/bw/lib/Brumewell";

// The log prints these codes as signed 32-bit numbers, which is where the decimals in the expected
// lines come from: 0x80070005 is 2147942405, and minus 4294967296 that gives -2147024891.
constexpr HResult kFail = platform::kFail;                       // -2147467259
constexpr HResult kDenied = static_cast<HResult>(0x80070005);    // -2147024891
constexpr HResult kNoMemory = platform::firewall::kOutOfMemory;  // -2147024882

// Starting point for cases that need a lookup to succeed. The names equal those in kBothAdded, so
// an entry listed here and one added by the updater compare as the same.
void bothListed(fake::Firewall& firewall) {
    firewall.entries[kUpdaterW] = {L"Brumewell Client Updater", true};
    firewall.entries[kPlayerW] = {L"Brumewell Client Player", true};
}

struct CheckCase {
    const char* name;
    // Gets an empty fake and runs before the log capture begins.
    std::function<void(fake::Firewall&)> setUp;
    HResult result;
    bool allEnabled;
    // Expected in the order asked. A list without the player shows that the check ended at the
    // updater.
    std::vector<std::wstring> lookups;
    std::vector<std::string> log;
};

void PrintTo(const CheckCase& c, std::ostream* os) {
    *os << c.name;
}

class CheckFirewallTest : public testing::TestWithParam<CheckCase> {};

// Serves successes and failures alike: the result, the answer, the lookups and the log are
// compared in each case, so a failure that returns the right code but logs the wrong step is still
// noticed.
TEST_P(CheckFirewallTest, AnswersAndLogs) {
    const CheckCase& c = GetParam();
    fake::Firewall firewall;
    c.setUp(firewall);
    LogCapture log;

    // Starts as the opposite of the expected answer, so a call that forgets to write it cannot
    // pass, not even in the error cases.
    bool allEnabled = !c.allEnabled;
    EXPECT_EQ(platform::CheckFirewall(firewall, kUpdater, kPlayer, allEnabled), c.result);
    EXPECT_EQ(allEnabled, c.allEnabled);
    EXPECT_EQ(firewall.lookups, c.lookups);
    EXPECT_EQ(log.lines(), c.log);
    // A check only reads; no case may lead to an added entry.
    EXPECT_EQ(firewall.calls(Step::Add), 0);
}

// The result says whether the question could be answered, and allEnabled is the answer. An
// application that is unlisted or disabled gives 0 and false, while a failed step other than the
// lookup gives its own code and false. Such a failure logs two lines: the manager names the step,
// then CheckFirewall repeats the code, with the application's path once the manager was set up.
INSTANTIATE_TEST_SUITE_P(
    Cases, CheckFirewallTest,
    testing::Values(
        CheckCase{"BothEnabled", bothListed, 0, true, {kUpdaterW, kPlayerW}, {}},
        CheckCase{"NothingListed", [](fake::Firewall&) {}, 0, false, {kUpdaterW}, {}},
        CheckCase{"UpdaterDisabledPlayerNotAsked",
                  [](fake::Firewall& f) {
                      // With both listed, the updater's flag is the only difference from
                      // BothEnabled. The player's absence from the lookups shows that one disabled
                      // application settles the answer.
                      bothListed(f);
                      f.entries[kUpdaterW].enabled = false;
                  },
                  0,
                  false,
                  {kUpdaterW},
                  {}},
        CheckCase{"PlayerDisabled",
                  [](fake::Firewall& f) {
                      bothListed(f);
                      // The updater passes here, so the check has to go on and look up the player
                      // as well.
                      f.entries[kPlayerW].enabled = false;
                  },
                  0,
                  false,
                  {kUpdaterW, kPlayerW},
                  {}},
        // A failed lookup means "not listed" and is not worth a line.
        CheckCase{"LookupFails",
                  [](fake::Firewall& f) {
                      bothListed(f);
                      // The entries exist, so the false answer comes from the failed lookup alone.
                      // Only the first Item call is planned to fail, and no second one follows.
                      f.fail(Step::Item, kFail);
                  },
                  0,
                  false,
                  {kUpdaterW},
                  {}},
        CheckCase{"NoManager",
                  [](fake::Firewall& f) { f.fail(Step::CreateManager, kFail); },
                  kFail,
                  false,
                  {},
                  {"E platform::WindowsFirewallManager::init: CoCreateInstance failed: -2147467259",
                   "E CheckFirewall: WindowsFirewallManager failed: -2147467259"}},
        CheckCase{"NoPolicy",
                  [](fake::Firewall& f) { f.fail(Step::GetLocalPolicy, kDenied); },
                  kDenied,
                  false,
                  {},
                  {"E platform::WindowsFirewallManager::init: get_LocalPolicy failed: -2147024891",
                   "E CheckFirewall: WindowsFirewallManager failed: -2147024891"}},
        CheckCase{
            "NoProfile",
            [](fake::Firewall& f) { f.fail(Step::GetCurrentProfile, kFail); },
            kFail,
            false,
            {},
            {"E platform::WindowsFirewallManager::init: get_CurrentProfile failed: -2147467259",
             "E CheckFirewall: WindowsFirewallManager failed: -2147467259"}},
        CheckCase{
            "NoCollection",
            [](fake::Firewall& f) { f.fail(Step::GetAuthorizedApplications, kFail); },
            kFail,
            false,
            {},
            {"E platform::WindowsFirewallManager::isAppEnabled: get_AuthorizedApplications failed: "
             "-2147467259",
             "E CheckFirewall: isAppEnabled failed: -2147467259 /opt/bw/BrumewellClient"}},
        CheckCase{
            "NoMemoryForPath",
            [](fake::Firewall& f) { f.fail(Step::MakeText, kNoMemory); },
            kNoMemory,
            false,
            {},
            {"E platform::WindowsFirewallManager::isAppEnabled: SysAllocString failed: -2147024882",
             "E CheckFirewall: isAppEnabled failed: -2147024882 /opt/bw/BrumewellClient"}},
        CheckCase{
            "PlayerEnabledUnreadable",
            [](fake::Firewall& f) {
                // GetEnabled is reached only after a successful lookup, so both entries must be
                // there.
                bothListed(f);
                // The first GetEnabled call asks about the updater and succeeds; the second asks
                // about the player, which is why the log ends with the player's path.
                f.fail(Step::GetEnabled, kFail, 2);
            },
            kFail,
            false,
            {kUpdaterW, kPlayerW},
            {"E platform::WindowsFirewallManager::isAppEnabled: get_Enabled failed: -2147467259",
             "E CheckFirewall: isAppEnabled failed: -2147467259 /opt/bw/lib/Brumewell"}}),
    [](const testing::TestParamInfo<CheckCase>& info) { return info.param.name; });

// One run of OpenFirewall, judged by the entries it leaves behind and by its log.
struct OpenCase {
    const char* name;
    std::function<void(fake::Firewall&)> setUp;
    // The complete contents, so an unexpected extra entry fails the case as well.
    std::map<std::wstring, fake::Firewall::Entry> entriesAfter;
    std::vector<std::string> log;
};

void PrintTo(const OpenCase& c, std::ostream* os) {
    *os << c.name;
}

class OpenFirewallTest : public testing::TestWithParam<OpenCase> {};

TEST_P(OpenFirewallTest, AddsAndLogs) {
    const OpenCase& c = GetParam();
    fake::Firewall firewall;
    c.setUp(firewall);
    LogCapture log;

    platform::OpenFirewall(firewall, kUpdater, kPlayer);

    // Entry has no comparison operator, so both sides are turned into pairs, which can be compared
    // and which GoogleTest can print.
    std::map<std::wstring, std::pair<std::wstring, bool>> actual, expected;
    for (const auto& [path, entry] : firewall.entries)
        actual[path] = {entry.name, entry.enabled};
    for (const auto& [path, entry] : c.entriesAfter)
        expected[path] = {entry.name, entry.enabled};
    EXPECT_EQ(actual, expected);
    EXPECT_EQ(log.lines(), c.log);
}

// Must stay below kUpdaterW and kPlayerW: such constants are initialised in the order they are
// defined in the file, and this map copies both.
const std::map<std::wstring, fake::Firewall::Entry> kBothAdded = {
    {kUpdaterW, {L"Brumewell Client Updater", true}},
    {kPlayerW, {L"Brumewell Client Player", true}}};
// What remains when the run stops after the updater was stored: either the player's add is
// refused, or the updater's own re-check fails.
const std::map<std::wstring, fake::Firewall::Entry> kUpdaterAdded = {
    {kUpdaterW, {L"Brumewell Client Updater", true}}};
// The prefix is the same for both applications; the code and path appended in each case tell which
// one failed and why.
const std::string kUpdaterAddFailed = "E OpenFirewall: WindowsFirewallAddApp failed: ";
// Expected when the add itself succeeded but the entry still reads as disabled. No call failed, so
// the line carries no code, and the run goes on to the next application.
const std::string kAdmin =
    "E platform::WindowsFirewallManager::addApp: Could not enable firewall application exception, "
    "try "
    "running as administrator.";

// For an unlisted updater GetAuthorizedApplications is called three times: by the first check, for
// the add and by the re-check. Failing call 2 therefore leaves nothing stored. Failing call 3, as
// in RecheckFails, comes after Add has stored the updater, so that entry stays while the player is
// not reached. Add runs once per application here, so its second call is the player's.
INSTANTIATE_TEST_SUITE_P(
    Cases, OpenFirewallTest,
    testing::Values(
        OpenCase{"BothPresentNothingChanges",
                 [](fake::Firewall& f) {
                     // The names differ from those the updater writes, so a needless add would
                     // show as a changed name even though path and flag stayed the same.
                     f.entries[kUpdaterW] = {L"old name", true};
                     f.entries[kPlayerW] = {L"other", true};
                 },
                 {{kUpdaterW, {L"old name", true}}, {kPlayerW, {L"other", true}}},
                 {}},
        OpenCase{"BothAdded", [](fake::Firewall&) {}, kBothAdded, {}},
        OpenCase{"DisabledUpdaterAddedAgain",
                 [](fake::Firewall& f) {
                     bothListed(f);
                     // A disabled entry is treated like a missing one. Adding it again under the
                     // same path replaces it in the fake with an enabled one, which gives
                     // kBothAdded without a second entry for the updater.
                     f.entries[kUpdaterW] = {L"Brumewell Client Updater", false};
                 },
                 kBothAdded,
                 {}},
        // The system took both entries but left them disabled; both are tried and reported.
        OpenCase{"AddedButStillDisabled",
                 [](fake::Firewall& f) { f.addKeepsDisabled = true; },
                 {{kUpdaterW, {L"Brumewell Client Updater", false}},
                  {kPlayerW, {L"Brumewell Client Player", false}}},
                 {kAdmin, kAdmin}},
        OpenCase{"NoManager",
                 [](fake::Firewall& f) { f.fail(Step::CreateManager, kFail); },
                 {},
                 {"E platform::WindowsFirewallManager::init: CoCreateInstance failed: -2147467259",
                  "E OpenFirewall: WindowsFirewallManager failed: -2147467259"}},
        // A refused updater exception stops before the player's.
        OpenCase{"AddRefused",
                 [](fake::Firewall& f) { f.fail(Step::Add, kDenied); },
                 {},
                 {"E platform::WindowsFirewallManager::addApp: Add failed: -2147024891",
                  kUpdaterAddFailed + "-2147024891 /opt/bw/BrumewellClient"}},
        OpenCase{"PlayerAddRefused",
                 [](fake::Firewall& f) { f.fail(Step::Add, kDenied, 2); },
                 kUpdaterAdded,
                 {"E platform::WindowsFirewallManager::addApp: Add failed: -2147024891",
                  kUpdaterAddFailed + "-2147024891 /opt/bw/lib/Brumewell"}},
        OpenCase{
            "FirstCheckFails",
            [](fake::Firewall& f) {
                // Without listed entries the first lookup would fail, GetEnabled would not be
                // called there, and the planned failure would strike only at the re-check after
                // the add.
                bothListed(f);
                // One failure gives three lines, as isAppEnabled, addApp and OpenFirewall each
                // report it on the way up. The entries stay as they were.
                f.fail(Step::GetEnabled, kFail);
            },
            {{kUpdaterW, {L"Brumewell Client Updater", true}},
             {kPlayerW, {L"Brumewell Client Player", true}}},
            {"E platform::WindowsFirewallManager::isAppEnabled: get_Enabled failed: -2147467259",
             "E platform::WindowsFirewallManager::addApp: WindowsFirewallAppIsEnabled failed: "
             "-2147467259",
             kUpdaterAddFailed + "-2147467259 /opt/bw/BrumewellClient"}},
        OpenCase{"NoCollectionToAddTo",
                 [](fake::Firewall& f) { f.fail(Step::GetAuthorizedApplications, kFail, 2); },
                 {},
                 {"E platform::WindowsFirewallManager::addApp: get_AuthorizedApplications failed: "
                  "-2147467259",
                  kUpdaterAddFailed + "-2147467259 /opt/bw/BrumewellClient"}},
        OpenCase{
            "NoApplicationObject",
            [](fake::Firewall& f) { f.fail(Step::CreateApplication, kFail); },
            {},
            {"E platform::WindowsFirewallManager::addApp: CoCreateInstance failed: -2147467259",
             kUpdaterAddFailed + "-2147467259 /opt/bw/BrumewellClient"}},
        // Texts of one addApp: lookup path, image path, name, re-check path.
        OpenCase{"NoMemoryForImagePath",
                 [](fake::Firewall& f) { f.fail(Step::MakeText, kNoMemory, 2); },
                 {},
                 {"E platform::WindowsFirewallManager::addApp: SysAllocString failed: -2147024882",
                  kUpdaterAddFailed + "-2147024882 /opt/bw/BrumewellClient"}},
        OpenCase{"NoMemoryForName",
                 [](fake::Firewall& f) { f.fail(Step::MakeText, kNoMemory, 3); },
                 {},
                 {"E platform::WindowsFirewallManager::addApp: SysAllocString failed: -2147024882",
                  kUpdaterAddFailed + "-2147024882 /opt/bw/BrumewellClient"}},
        OpenCase{"ImagePathRefused",
                 [](fake::Firewall& f) { f.fail(Step::PutProcessImageFileName, kFail); },
                 {},
                 {"E platform::WindowsFirewallManager::addApp: put_ProcessImageFileName failed: "
                  "-2147467259",
                  kUpdaterAddFailed + "-2147467259 /opt/bw/BrumewellClient"}},
        OpenCase{"NameRefused",
                 [](fake::Firewall& f) { f.fail(Step::PutName, kFail); },
                 {},
                 {"E platform::WindowsFirewallManager::addApp: put_Name failed: -2147467259",
                  kUpdaterAddFailed + "-2147467259 /opt/bw/BrumewellClient"}},
        OpenCase{
            "RecheckFails",
            [](fake::Firewall& f) { f.fail(Step::GetAuthorizedApplications, kFail, 3); },
            kUpdaterAdded,
            {"E platform::WindowsFirewallManager::isAppEnabled: get_AuthorizedApplications failed: "
             "-2147467259",
             "E platform::WindowsFirewallManager::addApp: WindowsFirewallAppIsEnabled failed: "
             "-2147467259",
             kUpdaterAddFailed + "-2147467259 /opt/bw/BrumewellClient"}}),
    [](const testing::TestParamInfo<OpenCase>& info) { return info.param.name; });

// Both spellings lead to the same file, but the listed one contains an extra ./ part. The manager
// must look up the path as given, so the application counts as not listed, which is an answer of
// false and not an error.
TEST(WindowsFirewallManagerTest, PathsCompareExactly) {
    fake::Firewall firewall;
    firewall.entries[L"/opt/bw/./BrumewellClient"] = {L"Brumewell Client Updater", true};
    platform::WindowsFirewallManager manager(firewall);
    ASSERT_EQ(manager.init(), platform::kOk);
    // Starts as true, so the false expected below must have been written by the call.
    bool enabled = true;
    EXPECT_EQ(manager.isAppEnabled(kUpdater, enabled), platform::kOk);
    EXPECT_FALSE(enabled);
}

// init is left out on purpose, so there is no profile to ask. The call has to return an error code
// and still set the answer to false.
TEST(WindowsFirewallManagerTest, WithoutProfileReportsInsteadOfCrashing) {
    fake::Firewall firewall;
    platform::WindowsFirewallManager manager(firewall);
    LogCapture log;
    bool enabled = true;
    EXPECT_EQ(manager.isAppEnabled(kUpdater, enabled), platform::firewall::kPointer);
    EXPECT_FALSE(enabled);
    // The missing profile is logged under the same step name as a real failure of that call, with
    // the value of kPointer as its code.
    EXPECT_EQ(log.lines(),
              std::vector<std::string>{"E platform::WindowsFirewallManager::isAppEnabled: "
                                       "get_AuthorizedApplications failed: -2147467261"});
}

}  // namespace
