#include "platform/linux/desktop_entry.h"

#include "platform/desktop_names.h"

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
    // Icon by theme name (the icons go under hicolor), and the window's class, so that the
    // desktop shows the running updater under its launcher.
    return "[Desktop Entry]\n"
           "Type=Application\n"
           "Name=" +
           escapeValue(name) +
           "\n"
           "Comment=Updates Brumewell and starts it\n"
           "Icon=" +
           kIconName +
           "\n"
           "Exec=" +
           execArgument(target.string()) +
           "\n"
           "Terminal=false\n"
           "Categories=Game;\n"
           "StartupWMClass=" +
           kWindowClassName + "\n";
}

}  // namespace platform
