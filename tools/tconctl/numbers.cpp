/*
 * Parses a whole command-line argument with std::from_chars, which accepts no leading blanks or
 * plus sign and does not depend on the locale.
 */
#include "numbers.h"

#include <cctype>
#include <charconv>

std::optional<std::uint32_t> ParseNumber(const std::string& text, std::uint32_t max) {
    int base = 10;
    std::size_t start = 0;
    // A bare "0x" is too short for this branch; read as decimal, it stops at the x and is refused.
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        base = 16;
        start = 2;
    }
    std::uint64_t value = 0;
    const char* first = text.data() + start;
    const char* last = text.data() + text.size();
    const auto [end, error] = std::from_chars(first, last, value, base);
    // "12G" leaves end before last, so trailing characters are refused too.
    if (first == last || error != std::errc() || end != last || value > max) {
        return std::nullopt;
    }
    return static_cast<std::uint32_t>(value);
}
