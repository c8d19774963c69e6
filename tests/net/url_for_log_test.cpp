/*
 * Checks that the text logged for a URL stops before its first question mark, with one table of
 * addresses and expected results.
 */
#include "net/url_for_log.h"

#include <gtest/gtest.h>

namespace {

TEST(UrlForLog, TheQueryNeverReachesTheLog) {
    const struct {
        const char* url;
        const char* logged;
    } cases[] = {
        {"https://mirror.example/files/ab/blob", "https://mirror.example/files/ab/blob"},
        {"https://a.example/f?token=secret", "https://a.example/f"},
        {"https://a.example/f?x=1?token=secret", "https://a.example/f"},
        {"https://a.example/f?", "https://a.example/f"},
        {"?token=secret", ""},
        {"", ""},
    };
    // The first question mark decides: f?x=1?token=secret leaves f.
    for (const auto& c : cases)
        EXPECT_EQ(net::urlForLog(c.url), c.logged) << c.url;
}

}  // namespace
