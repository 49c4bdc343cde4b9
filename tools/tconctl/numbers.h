// Numbers on tconctl's command line: hexadecimal with 0x, else decimal.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

// The value, or nothing when the text is not a whole number in 0..max.
std::optional<std::uint32_t> ParseNumber(const std::string& text, std::uint32_t max);
