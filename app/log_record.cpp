/*
 * Builds one log line in a string stream and hands it to the logging library when the record is
 * destroyed. The constructors write the prefix, taking the function name from the compiler's
 * signature or from the caller as it is. The << overloads append the message and return the
 * record, so a chain works on a temporary that dies at the end of the statement.
 */
#include "app/log_record.h"

#include <iomanip>

#include "app/log_api_loader.h"
#include "platform/thread_name.h"

namespace app {
namespace {

// Minimum widths: a longer name or number is written in full and shifts the rest of the line.
constexpr int kFunctionWidth = 48;
constexpr int kThreadIdWidth = 4;
constexpr int kLineWidth = 3;

// Index of the bracket that closes the group ending at `close`, scanning backwards.
std::size_t matchingOpen(std::string_view text, std::size_t close, char open, char shut) {
    int depth = 0;
    // Testing before the decrement lets the unsigned index reach 0 and stop. In "f(void (*)(int))"
    // the depth returns to zero only at index 1, so the nested pairs are skipped.
    for (std::size_t i = close + 1; i-- > 0;) {
        if (text[i] == shut)
            ++depth;
        if (text[i] == open && --depth == 0)
            return i;
    }
    return std::string_view::npos;
}

// Encodes each wide character as UTF-8 by its size: 0xE9 becomes C3 A9, 0x20AC becomes E2 82 AC.
// Values of 0x110000 and above become '?'.
std::string narrow(const std::wstring& text) {
    std::string result;
    result.reserve(text.size());
    for (wchar_t c : text) {
        const auto code = static_cast<std::uint32_t>(c);
        if (code < 0x80) {
            result += static_cast<char>(code);
        } else if (code < 0x800) {
            result += static_cast<char>(0xC0 | (code >> 6));
            result += static_cast<char>(0x80 | (code & 0x3F));
        } else if (code < 0x10000) {
            result += static_cast<char>(0xE0 | (code >> 12));
            result += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
            result += static_cast<char>(0x80 | (code & 0x3F));
        } else if (code < 0x110000) {
            result += static_cast<char>(0xF0 | (code >> 18));
            result += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
            result += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
            result += static_cast<char>(0x80 | (code & 0x3F));
        } else {
            result += '?';
        }
    }
    return result;
}

}  // namespace

// The order matters: the template note and the lambda part may hold parentheses of their own, so
// both go before the last ')' is taken as the end of the parameter list.
std::string qualifiedFunctionName(std::string_view text) {
    // Drop the template argument note: "void f() [with T = int]".
    if (const auto with = text.find(" [with "); with != std::string_view::npos)
        text = text.substr(0, with);
    // A lambda logs under the function that holds it: "ns::f()::<lambda()>".
    if (const auto lambda = text.find("::<lambda"); lambda != std::string_view::npos)
        text = text.substr(0, lambda);
    // Drop the parameter list and any qualifiers after it (const, noexcept, &).
    const auto close = text.rfind(')');
    if (close != std::string_view::npos) {
        const auto open = matchingOpen(text, close, '(', ')');
        if (open != std::string_view::npos)
            text = text.substr(0, open);
    }
    // The name starts after the last blank outside template brackets (return type,
    // "virtual", "static"). "operator<" style names contain no blank, so they survive.
    int depth = 0;
    // Scanning backwards, '>' opens a bracket group and '<' closes it. "void ns::C<int, 4>::f"
    // therefore passes the blank after the comma and yields "ns::C<int, 4>::f".
    for (std::size_t i = text.size(); i-- > 0;) {
        const char c = text[i];
        if (c == '>')
            ++depth;
        if (c == '<' && depth > 0)
            --depth;
        if (c == ' ' && depth == 0)
            return std::string(text.substr(i + 1));
    }
    return std::string(text);
}

std::string logLinePrefix(LogLevel level, std::uint64_t threadId, std::string_view function,
                          int line) {
    std::ostringstream prefix;
    prefix << '[' << static_cast<char>(level) << "][";
    if (threadId == 0) {
        prefix << "{Not-any-thread}";
    } else {
        // std::hex stays set on the stream, so std::dec must follow or the line number would come
        // out in hex; setw covers just the next item.
        prefix << std::setw(kThreadIdWidth) << std::hex << threadId << std::dec;
    }
    prefix << ", " << std::setw(kFunctionWidth) << function << ", " << std::setw(kLineWidth) << line
           << "]: ";
    return prefix.str();
}

LogRecord::LogRecord(LogLevel level, const char* prettyFunction, int line) {
    writePrefix(level, qualifiedFunctionName(prettyFunction), line);
}

LogRecord::LogRecord(LogLevel level, QualifiedName function, int line) {
    writePrefix(level, function.name, line);
}

void LogRecord::writePrefix(LogLevel level, std::string_view function, int line) {
    stream_ << logLinePrefix(level, platform::currentThreadId(), function, line);
}

LogRecord::~LogRecord() {
    try {
        // The first record of a process loads the library here. Destructors are noexcept by
        // default, so an escaping exception would end the program.
        getLogApi().push(stream_.str());
    } catch (...) {
        // A log line that cannot be handed over is dropped; logging never fails its caller.
    }
}

LogRecord& LogRecord::operator<<(const char* text) {
    // Streaming a null char pointer is undefined behaviour, hence the substitute text.
    stream_ << (text ? text : "(null)");
    return *this;
}

LogRecord& LogRecord::operator<<(std::string_view text) {
    stream_ << text;
    return *this;
}

LogRecord& LogRecord::operator<<(char c) {
    stream_ << c;
    return *this;
}

LogRecord& LogRecord::operator<<(const std::wstring& text) {
    stream_ << narrow(text);
    return *this;
}

LogRecord& LogRecord::operator<<(const wchar_t* text) {
    return *this << (text ? std::wstring(text) : std::wstring(L"(null)"));
}

LogRecord& LogRecord::operator<<(const std::filesystem::path& path) {
    // Streaming the path itself would add quotes and escapes; u8string() gives plain UTF-8.
    stream_ << path.u8string();
    return *this;
}

LogRecord& LogRecord::operator<<(bool value) {
    stream_ << (value ? 1 : 0);
    return *this;
}

LogRecord& LogRecord::operator<<(long long value) {
    stream_ << value;
    return *this;
}

LogRecord& LogRecord::operator<<(unsigned long long value) {
    stream_ << value;
    return *this;
}

LogRecord& LogRecord::operator<<(double value) {
    stream_ << value;
    return *this;
}

}  // namespace app
