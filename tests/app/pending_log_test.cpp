/*
 * Checks log lines held in memory until the logging library is loaded, from their stamp to the
 * file. One test compares UTC stamps with fixed texts, one fills a PendingLog past its bound and
 * takes it twice, and one appends hand-made entries and compares the text read back.
 */
#include "app/pending_log.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "tests/support/temp_folder.h"

namespace {

using std::chrono::milliseconds;
using std::chrono::system_clock;

TEST(PendingLog, StampsLikeTheLoggingLibrary) {
    // Times before the epoch have to round down: -1 is second -1 with 999 milliseconds left over,
    // not second 0 with -1.
    const struct {
        long long millis;
        const char* text;
    } cases[] = {
        {0, "1970-01-01T00:00:00.000Z"},
        {1797309941123, "2026-12-15T04:45:41.123Z"},
        {1709251199999, "2024-02-29T23:59:59.999Z"},  // a leap day's last millisecond
        {951782400000, "2000-02-29T00:00:00.000Z"},
        {-1, "1969-12-31T23:59:59.999Z"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(app::utcTimestamp(system_clock::time_point(milliseconds(c.millis))), c.text);
}

// The bound holds whatever is logged; what is left out is counted, and taking empties it.
TEST(PendingLog, KeepsUpToItsBoundAndCountsTheRest) {
    app::PendingLog log;
    const std::string line(1000, 'x');
    // The division rounds down, and its remainder has to hold whatever the title takes up, or one
    // line fewer would be kept.
    const std::size_t fitting = app::PendingLog::kMaxBytes / line.size();
    log.keep(app::PendingLog::Kind::kTitle, "title");
    for (std::size_t i = 0; i < fitting + 10; ++i)
        log.keep(app::PendingLog::Kind::kLine, line);

    std::size_t dropped = 0;
    const auto entries = log.take(dropped);
    ASSERT_EQ(entries.size(), fitting + 1);  // the title and the lines that fit
    EXPECT_EQ(entries[0].kind, app::PendingLog::Kind::kTitle);
    EXPECT_EQ(entries[0].text, "title");
    EXPECT_EQ(dropped, 10u);
    // dropped still holds 10 here, so the second take has to overwrite it with 0.
    EXPECT_TRUE(log.take(dropped).empty());
    EXPECT_EQ(dropped, 0u);
}

TEST(PendingLog, AppendsInTheLibrarysFormat) {
    testing_support::TempFolder folder;
    // Nothing in the test creates logs, so the first append has to.
    const auto file = folder.path() / "logs" / "updater.log";
    std::ofstream(folder.path() / "earlier", std::ios::binary);
    const system_clock::time_point at(milliseconds(1797309941123));
    const std::vector<app::PendingLog::Entry> entries = {
        {app::PendingLog::Kind::kTitle, "Brumewell Player", at},
        {app::PendingLog::Kind::kLine, "[I][  1f, f, 1]: a line", at},
    };
    ASSERT_TRUE(app::appendPendingLines(file, entries, 0));
    ASSERT_TRUE(app::appendPendingLines(file, {}, 2));

    std::ifstream in(file, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    const std::string note = std::string(app::kKeptLinesNote) + "\n";
    const std::string expected = note +
                                 "2026-12-15T04:45:41.123Z ======== Brumewell Player ========\n"
                                 "2026-12-15T04:45:41.123Z [I][  1f, f, 1]: a line\n";
    // The note's own stamp is the time of writing.
    ASSERT_GT(text.str().size(), 25u);
    // A stamp is 24 characters and a space follows it, so the predictable text starts at 25.
    ASSERT_EQ(text.str().substr(25, expected.size()), expected);
    EXPECT_NE(text.str().find(" 2 log lines of the time before the logging library was loaded "
                              "were left out\n",
                              expected.size()),
              std::string::npos)
        << text.str();
}

}  // namespace
