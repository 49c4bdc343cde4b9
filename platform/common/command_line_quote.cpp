/*
 * Joins arguments into one command line that Windows-style splitting takes apart again, adding
 * quotes only where blanks, quotes or emptiness demand them.
 */
#include "platform/command_line.h"

namespace platform {

std::wstring QuoteCommandLine(const std::vector<std::wstring>& arguments) {
    std::wstring line;
    for (std::size_t index = 0; index < arguments.size(); ++index) {
        const std::wstring& argument = arguments[index];
        if (index > 0) {
            line += L' ';
        }
        // An empty argument needs its quotes, or it would vanish between two spaces.
        const bool plain =
            !argument.empty() && argument.find_first_of(L" \t\n\v\"") == std::wstring::npos;
        if (plain) {
            line += argument;
            continue;
        }
        // The program name is split without backslash rules, so it is only enclosed in quotes.
        if (index == 0) {
            line += L'"' + argument + L'"';
            continue;
        }
        line += L'"';
        std::size_t backslashes = 0;
        for (const wchar_t c : argument) {
            if (c == L'\\') {
                ++backslashes;
                continue;
            }
            if (c == L'"') {
                // Backslashes before a quote are doubled and one more escapes the quote itself:
                // one backslash and a quote become three and a quote.
                line.append(backslashes * 2 + 1, L'\\');
            } else {
                line.append(backslashes, L'\\');
            }
            backslashes = 0;
            line += c;
        }
        // Doubled so that trailing backslashes do not escape the closing quote.
        line.append(backslashes * 2, L'\\');
        line += L'"';
    }
    return line;
}

}  // namespace platform
