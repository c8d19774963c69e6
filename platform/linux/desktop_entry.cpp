#include "platform/linux/desktop_entry.h"

namespace platform {
namespace {

// The escapes of a string value: backslash and control characters.
std::string escapeValue(const std::string& text) {
    std::string result;
    for (const char c : text) {
        switch (c) {
            case '\\':
                result += "\\\\";
                break;
            case '\n':
                result += "\\n";
                break;
            case '\t':
                result += "\\t";
                break;
            case '\r':
                result += "\\r";
                break;
            default:
                result += c;
        }
    }
    return result;
}

// The program as one quoted Exec argument: inside the quotes ", `, $ and \ take a
// backslash, % is doubled so it is no field code; the value escapes apply on top.
std::string execArgument(const std::string& program) {
    std::string quoted = "\"";
    for (const char c : program) {
        if (c == '"' || c == '`' || c == '$' || c == '\\')
            quoted += '\\';
        if (c == '%')
            quoted += '%';
        quoted += c;
    }
    quoted += '"';
    return escapeValue(quoted);
}

}  // namespace

std::string desktopEntryText(const std::filesystem::path& target, const std::string& name) {
    return "[Desktop Entry]\n"
           "Type=Application\n"
           "Name=" +
           escapeValue(name) +
           "\n"
           "Exec=" +
           execArgument(target.string()) +
           "\n"
           "Terminal=false\n";
}

}  // namespace platform
