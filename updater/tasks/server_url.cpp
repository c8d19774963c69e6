#include "updater/tasks/server_url.h"

#include <cctype>
#include <cstddef>

namespace updater::tasks {
namespace {

void toLower(std::string& text, std::size_t from, std::size_t to) {
    for (std::size_t i = from; i < to; ++i)
        text[i] = static_cast<char>(std::tolower(static_cast<unsigned char>(text[i])));
}

std::string defaultPort(const std::string& scheme) {
    if (scheme == "https")
        return "443";
    if (scheme == "http")
        return "80";
    return {};
}

}  // namespace

std::string normalizedServerUrl(const std::string& url) {
    const std::size_t schemeEnd = url.find("://");
    if (schemeEnd == std::string::npos || schemeEnd == 0)
        return url;
    std::string text = url;
    toLower(text, 0, schemeEnd);
    const std::string scheme = text.substr(0, schemeEnd);
    const std::size_t authorityStart = schemeEnd + 3;
    std::size_t authorityEnd = text.find_first_of("/?#", authorityStart);
    if (authorityEnd == std::string::npos)
        authorityEnd = text.size();
    // The host comes after a user part ("user@host") and before the port.
    const std::size_t at = text.rfind('@', authorityEnd - 1);
    const std::size_t hostStart =
        at != std::string::npos && at >= authorityStart ? at + 1 : authorityStart;
    // An IPv6 literal holds colons of its own: the port's colon follows its closing bracket.
    const std::size_t bracket = text.rfind(']', authorityEnd - 1);
    const std::size_t searchFrom =
        bracket != std::string::npos && bracket >= hostStart ? bracket : hostStart;
    std::size_t colon = text.find(':', searchFrom);
    if (colon >= authorityEnd)
        colon = std::string::npos;
    const std::size_t hostEnd = colon != std::string::npos ? colon : authorityEnd;
    toLower(text, hostStart, hostEnd);
    if (colon != std::string::npos) {
        const std::string port = text.substr(colon + 1, authorityEnd - colon - 1);
        if (port.empty() || port == defaultPort(scheme)) {
            text.erase(colon, authorityEnd - colon);
            authorityEnd = colon;
        }
    }
    // Trailing slashes of the path only: a query or fragment is left alone.
    if (text.find_first_of("?#", authorityEnd) == std::string::npos) {
        while (text.size() > authorityEnd && text.back() == '/')
            text.pop_back();
    }
    return text;
}

}  // namespace updater::tasks
