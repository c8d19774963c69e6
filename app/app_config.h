#pragma once
// The optional config.ini. Loaded once on the main thread at start-up, before any worker
// exists; read afterwards from any thread under the shared lock.

#include <boost/property_tree/ptree.hpp>
#include <cstddef>
#include <filesystem>
#include <shared_mutex>
#include <string>

namespace app {

class AppConfig {
public:
    // Reads nothing; instance() points the process-wide store at <executable folder>/config.ini.
    explicit AppConfig(std::filesystem::path path = {});

    static AppConfig& instance();

    bool setPathAndLoad(const std::filesystem::path& path);

    // A missing file keeps the values and answers true; a file that does not parse as a
    // whole keeps the values and answers false. Only a regular file of at most
    // kMaxConfigBytes is read (a link only to one), and opening it never waits: anything else
    // is ignored with a log line, keeps the values and answers true.
    bool load();

    static constexpr std::size_t kMaxConfigBytes = 64 * 1024;

    // keyPath is "Section.Key".
    std::string getString(const std::string& keyPath, const std::string& defaultText) const;
    bool getBool(const std::string& keyPath, const std::string& defaultText) const;

private:
    mutable std::shared_mutex lock_;
    boost::property_tree::ptree defaults_;
    boost::property_tree::ptree values_;
    std::filesystem::path path_;
};

// "1", "0", "+1", "-0", "001": a boolean written as the number 0 or 1. Nothing else.
bool parseConfigBool(const std::string& text, bool& value);

}  // namespace app
