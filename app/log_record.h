#pragma once
// One log line under construction: the prefix is written when it is opened, the message
// is streamed after it, and the finished text goes to the logging library on destruction.

#include <cstdint>
#include <filesystem>
#include <sstream>
#include <string>
#include <string_view>

namespace app {

enum class LogLevel : char { Error = 'E', Warning = 'W', Info = 'I' };

class LogRecord {
public:
    // An already qualified function name ("LogFancyHeader"), used as it is.
    struct QualifiedName {
        std::string_view name;
    };

    // prettyFunction is the compiler's full signature; only the qualified name is kept.
    LogRecord(LogLevel level, const char* prettyFunction, int line);
    LogRecord(LogLevel level, QualifiedName function, int line);
    ~LogRecord();

    LogRecord(const LogRecord&) = delete;
    LogRecord& operator=(const LogRecord&) = delete;

    LogRecord& operator<<(const char* text);
    LogRecord& operator<<(std::string_view text);
    LogRecord& operator<<(const std::string& text) { return *this << std::string_view(text); }
    LogRecord& operator<<(char c);
    LogRecord& operator<<(const std::wstring& text);
    LogRecord& operator<<(const wchar_t* text);
    LogRecord& operator<<(const std::filesystem::path& path);
    LogRecord& operator<<(bool value);
    LogRecord& operator<<(long long value);
    LogRecord& operator<<(unsigned long long value);
    LogRecord& operator<<(double value);

    // Every other integer type is written in decimal through the 64-bit forms.
    template <typename Integer, typename = std::enable_if_t<std::is_integral_v<Integer> &&
                                                            !std::is_same_v<Integer, bool> &&
                                                            !std::is_same_v<Integer, char>>>
    LogRecord& operator<<(Integer value) {
        if constexpr (std::is_signed_v<Integer>) {
            return *this << static_cast<long long>(value);
        } else {
            return *this << static_cast<unsigned long long>(value);
        }
    }

    // The text so far (prefix and message), for tests.
    std::string text() const { return stream_.str(); }

private:
    void writePrefix(LogLevel level, std::string_view function, int line);

    std::ostringstream stream_;
};

// "virtual bool ns::Class::execute() const" -> "ns::Class::execute".
std::string qualifiedFunctionName(std::string_view prettyFunction);

// The line prefix: "[E][1f3c, <name right-aligned in 48>, 259]: ".
std::string logLinePrefix(LogLevel level, std::uint64_t threadId, std::string_view function,
                          int line);

}  // namespace app
