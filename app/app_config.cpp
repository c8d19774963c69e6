/*
 * Keeps the settings of an ini file in a property tree and answers lookups as text or bool. The
 * first instance() call loads the file; setPathAndLoad() reads another one into the same store.
 * getBool() takes its text from getString() and passes it to parseConfigBool(). Lookups hold the
 * lock shared but load() takes none, so loading must be over before other threads read.
 */
#include "app/app_config.h"

#include <boost/property_tree/ini_parser.hpp>
#include <mutex>
#include <sstream>

#include "app/log.h"
#include "app/paths.h"
#include "platform/small_file.h"

namespace app {

AppConfig::AppConfig(std::filesystem::path path) : path_(std::move(path)) {}

AppConfig& AppConfig::instance() {
    static AppConfig config(getExecutableFolder() / "config.ini");
    // A static initialiser runs once, so later calls return the store without reading the file
    // again.
    [[maybe_unused]] static const bool loaded = config.load();
    return config;
}

bool AppConfig::setPathAndLoad(const std::filesystem::path& path) {
    path_ = path;
    return load();
}

bool AppConfig::load() {
    std::string text;
    switch (platform::readSmallFile(path_, kMaxConfigBytes, text)) {
        case platform::SmallFileResult::kRead:
            break;
        case platform::SmallFileResult::kMissing:
            return true;
        case platform::SmallFileResult::kNotRegular:
            LOG_WARNING << "config file ignored, it is no regular file: " << path_.string();
            return true;
        case platform::SmallFileResult::kTooLarge:
            LOG_WARNING << "config file ignored, it is larger than " << kMaxConfigBytes
                        << " bytes: " << path_.string();
            return true;
        case platform::SmallFileResult::kUnreadable:
            LOG_WARNING << "config file ignored, it cannot be read: " << path_.string();
            return true;
    }
    try {
        std::istringstream file(text);
        // Parsing fills a local tree first, so an exception halfway leaves values_ as it was.
        boost::property_tree::ptree parsed;
        boost::property_tree::ini_parser::read_ini(file, parsed);
        values_ = std::move(parsed);
        return true;
    } catch (...) {
        return false;
    }
}

std::string AppConfig::getString(const std::string& keyPath, const std::string& defaultText) const {
    std::shared_lock<std::shared_mutex> guard(lock_);
    if (const auto value = values_.get_optional<std::string>(keyPath))
        return *value;
    return defaults_.get<std::string>(keyPath, defaultText);
}

bool AppConfig::getBool(const std::string& keyPath, const std::string& defaultText) const {
    bool value = false;
    if (parseConfigBool(getString(keyPath, defaultText), value))
        return value;
    // A configured "yes" does not parse, so the default decides; if that fails too, value is still
    // false.
    parseConfigBool(defaultText, value);
    return value;
}

bool parseConfigBool(const std::string& text, bool& value) {
    std::size_t i = 0;
    const bool negative = !text.empty() && text[0] == '-';
    if (!text.empty() && (text[0] == '+' || text[0] == '-'))
        ++i;
    if (i == text.size())
        return false;
    // Stops at the last character, so "00" keeps one digit to test: "001" ends on '1', "-01" is
    // refused below.
    while (i + 1 < text.size() && text[i] == '0')
        ++i;  // leading zeros
    if (i + 1 != text.size() || (text[i] != '0' && text[i] != '1'))
        return false;
    if (negative && text[i] == '1')
        return false;
    value = text[i] == '1';
    return true;
}

}  // namespace app
