// The updater's command line: option flags and the name of an image file.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

inline constexpr std::size_t kImagePathBytes = 1024;

struct ParsedCommand {
    std::uint32_t result = 1;   // 0 = valid, 1 = invalid
    std::uint16_t command = 0;  // CMD_ bits
    bool counted = false;       // the argument count was accepted, so the line is logged
    std::string imagePath;      // narrow, as given; empty when no image was named
};

// Arguments with the program's own name first; nothing when the line could not be split.
ParsedCommand ParseArguments(const std::optional<std::vector<std::wstring>>& arguments);
