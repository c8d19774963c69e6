#include "net/url_for_log.h"

#include <gtest/gtest.h>

namespace {

TEST(UrlForLog, NeitherTheQueryNorACredentialReachesTheLog) {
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
        {"https://user:s3cr3tPW@mirror.example/files/ab/blob",
         "https://mirror.example/files/ab/blob"},
        {"https://user@mirror.example:8443/f?token=secret", "https://mirror.example:8443/f"},
        {"https://u:p@ss@mirror.example/f", "https://mirror.example/f"},
        {"https://u:p@mirror.example", "https://mirror.example"},
        {"https://u:pw@mirror.example?x=@y", "https://mirror.example"},
        // An '@' after the host is part of the path, not a user.
        {"https://mirror.example/files/a@b", "https://mirror.example/files/a@b"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(net::urlForLog(c.url), c.logged) << c.url;
}

}  // namespace
