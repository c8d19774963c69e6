/*
 * Splits command lines into arguments and quotes single arguments for the way back. Both splitters
 * end in appendArguments, which scans from a given position; splitCommandLine first takes the
 * program name by its simpler rule and passes on where it stopped.
 */
#include "platform/command_line_split.h"

namespace platform {
namespace {

bool isBlank(char c) {
    return c == ' ' || c == '\t';
}

// The arguments from position p on.
void appendArguments(std::string_view text, std::size_t p, std::vector<std::string>& result) {
    bool inQuotes = false;
    for (;;) {
        while (p < text.size() && isBlank(text[p]))
            ++p;
        if (p >= text.size())
            return;

        // Pushed even when it stays empty, so a bare "" yields an empty argument.
        std::string argument;
        for (;;) {
            bool copy = true;
            std::size_t slashes = 0;
            // Backslashes are counted first because their meaning depends on what follows. With
            // three before a quote, the odd count leaves copy true, 3 / 2 = 1 backslash is
            // appended and the quote is copied literally.
            while (p < text.size() && text[p] == '\\') {
                ++p;
                ++slashes;
            }
            if (p < text.size() && text[p] == '"') {
                if (slashes % 2 == 0) {
                    if (inQuotes && p + 1 < text.size() && text[p + 1] == '"') {
                        ++p;  // "" inside quotes: one literal quote, quoting goes on
                    } else {
                        // A quote that switches quoting is stepped over below but not copied.
                        copy = false;
                        inQuotes = !inQuotes;
                    }
                }
                slashes /= 2;
            }
            argument.append(slashes, '\\');
            // Tested only after the backslashes are appended, so those ending an argument are
            // kept. An unclosed quote runs to the end of the text.
            if (p >= text.size() || (!inQuotes && isBlank(text[p])))
                break;
            if (copy)
                argument += text[p];
            ++p;
        }
        result.push_back(std::move(argument));
    }
}

}  // namespace

std::vector<std::string> splitCommandLine(std::string_view commandLine) {
    std::vector<std::string> result;
    std::size_t p = 0;
    std::string program;
    if (!commandLine.empty() && commandLine[0] == '"') {
        // Everything up to the next quote; the next argument may follow right after it.
        ++p;
        while (p < commandLine.size() && commandLine[p] != '"')
            program += commandLine[p++];
        if (p < commandLine.size())
            ++p;
    } else {
        while (p < commandLine.size() && !isBlank(commandLine[p]))
            program += commandLine[p++];
    }
    result.push_back(std::move(program));
    appendArguments(commandLine, p, result);
    return result;
}

std::vector<std::string> splitArguments(std::string_view text) {
    std::vector<std::string> result;
    appendArguments(text, 0, result);
    return result;
}

std::string quoteArgument(std::string_view argument) {
    std::string text = "\"";
    std::size_t slashes = 0;
    for (char c : argument) {
        if (c == '\\') {
            ++slashes;
        } else {
            // The run's backslashes were already copied, so adding slashes + 1 doubles them and
            // escapes the quote: one backslash and a quote become three backslashes and a quote.
            if (c == '"')
                text.append(slashes + 1, '\\');  // the backslashes doubled, the quote escaped
            slashes = 0;
        }
        text += c;
    }
    text.append(slashes, '\\');  // the closing quote must not be escaped
    return text + '"';
}

}  // namespace platform
