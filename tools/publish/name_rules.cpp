/*
 * Checks release names and puts the rule a name breaks into words. nameRuleBroken goes from the
 * encoding to the path's shape, then element by element, and last to the reserved names; it
 * returns the first broken rule as a phrase for a message, and an empty string means the name
 * passed. Reserved names and case collisions are decided by the updater's own functions, to which
 * this code adds wording and, for reserved names, case folding.
 */
#include "tools/publish/name_rules.h"

#include <algorithm>
#include <map>
#include <string_view>

#include "updater/tasks/install_path.h"
#include "updater/tasks/list_names.h"

namespace publish {
namespace {

// Decodes each sequence to its code point and checks the range. The bytes C3 A9 give length 2 and
// point 3, then (3 << 6) | 0x29 = 0xE9, which is at least 0x80 and valid; C0 AF gives 0x2F, below
// 0x80, and is refused as overlong.
bool isValidUtf8(const std::string& text) {
    std::size_t i = 0;
    while (i < text.size()) {
        const auto lead = static_cast<unsigned char>(text[i]);
        std::size_t length = 0;
        unsigned long point = 0;
        if (lead < 0x80) {
            ++i;
            continue;
        } else if ((lead & 0xE0) == 0xC0) {
            length = 2;
            point = lead & 0x1F;
        } else if ((lead & 0xF0) == 0xE0) {
            length = 3;
            point = lead & 0x0F;
        } else if ((lead & 0xF8) == 0xF0) {
            length = 4;
            point = lead & 0x07;
        } else {
            return false;
        }
        // A sequence cut off by the end of the text is refused before its missing bytes are read.
        if (i + length > text.size())
            return false;
        for (std::size_t k = 1; k < length; ++k) {
            const auto next = static_cast<unsigned char>(text[i + k]);
            if ((next & 0xC0) != 0x80)
                return false;
            point = (point << 6) | (next & 0x3F);
        }
        // Overlong forms, surrogates and points past U+10FFFF are not UTF-8.
        const unsigned long smallest[] = {0, 0, 0x80, 0x800, 0x10000};
        if (point < smallest[length] || point > 0x10FFFF || (point >= 0xD800 && point <= 0xDFFF))
            return false;
        i += length;
    }
    return true;
}

// Changes A to Z only, whatever the locale; the bytes of longer UTF-8 sequences stay as they are.
std::string lowerAscii(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](char c) {
        return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    });
    return text;
}

// CON, PRN, AUX, NUL, COM1-9 and LPT1-9 name a device on Windows, with any extension too.
bool isWindowsDeviceName(const std::string& element) {
    // Cuts at the first dot, so "Nul.tar.gz" is tested as "nul"; without a dot the whole element
    // is the stem.
    const std::string stem = lowerAscii(element.substr(0, element.find('.')));
    if (stem == "con" || stem == "prn" || stem == "aux" || stem == "nul")
        return true;
    return stem.size() == 4 && (stem.compare(0, 3, "com") == 0 || stem.compare(0, 3, "lpt") == 0) &&
           stem[3] >= '1' && stem[3] <= '9';
}

// Names compared as Windows compares them: a release may be installed there.
std::string caseBlindKey(std::string_view name) {
    return lowerAscii(std::string(name));
}

// Why the updater keeps name for its own files in an installation; empty when it does not.
std::string reservedNameReason(const std::string& name) {
    using updater::tasks::ReservedName;
    // The name is folded first and the same folding is handed over, so "Data.REMOVE" is looked at
    // as "data.remove".
    switch (updater::tasks::reservedNameKind(caseBlindKey(name), caseBlindKey)) {
        case ReservedName::kLockFile:
            return "the updater's lock file";
        case ReservedName::kStateFile:
            return "the updater's record of the installed release";
        case ReservedName::kProbeFile:
            return "the updater's probe file";
        case ReservedName::kProbeShape:
            return "the shape of the updater's probe file";
        case ReservedName::kDownloadShape:
            return "the shape of the updater's temporary download names (ten letters or digits, "
                   "or 32 hexadecimal digits, and \".download\")";
        case ReservedName::kRemoveSuffix:
            return "the \".remove\" suffix of files it deletes";
        case ReservedName::kNone:
            break;
    }
    return {};
}

// element must not be empty, because back() needs a last character; nameRuleBroken refuses empty
// elements before calling this.
std::string elementRuleBroken(const std::string& element) {
    for (const char c : element) {
        // The cast keeps bytes from 0x80 up, part of valid UTF-8, from being negative where char
        // is signed and so passing for control characters.
        if (static_cast<unsigned char>(c) < 0x20)
            return "a control character";
        if (std::string("<>:\"|?*\\").find(c) != std::string::npos)
            return std::string("the character '") + c + "', which Windows does not allow";
    }
    if (element.back() == '.' || element.back() == ' ')
        return "a trailing dot or space, which Windows drops";
    if (isWindowsDeviceName(element))
        return "a Windows device name";
    return {};
}

}  // namespace

std::string nameRuleBroken(const std::string& name) {
    if (!isValidUtf8(name))
        return "not UTF-8";
    if (name.empty() || name.front() == '/')
        return "not a relative path";
    std::size_t start = 0;
    // Takes one element per turn: "bin//app" gives "bin" and then an empty element, and "bin/"
    // ends with an empty one, so both are refused.
    for (;;) {
        const std::size_t end = name.find('/', start);
        // For the last element end is npos, and the count npos - start is still large enough for
        // substr to take the rest.
        const std::string element = name.substr(start, end - start);
        if (element.empty() || element == "." || element == "..")
            return "an empty, \".\" or \"..\" path element";
        if (std::string rule = elementRuleBroken(element); !rule.empty())
            return rule;
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    // Gets the whole path rather than one element, and comes last, so a name that also breaks an
    // earlier rule is reported for that one.
    if (std::string reserved = reservedNameReason(name); !reserved.empty())
        return "a name the updater reserves: " + reserved;
    return {};
}

std::string caseCollision(const std::vector<std::string>& names) {
    return updater::tasks::caseCollision(names);
}

}  // namespace publish
