// EDIDs for tests of the ways to the panel's EDID: whole blocks that pass their sums, with the
// extension count of the base block set, so that a block lost, cut or taken from elsewhere shows.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "byte_pattern.h"

namespace test_support {

// `blocks` blocks of 128 bytes; `spoil` breaks the last block's sum.
inline std::vector<std::uint8_t> TestEdid(std::uint8_t blocks, bool spoil = false) {
    std::vector<std::uint8_t> edid = Pattern(128u * blocks, 0x45);
    const std::uint8_t header[] = {0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00};
    std::copy(std::begin(header), std::end(header), edid.begin());
    edid[126] = static_cast<std::uint8_t>(blocks - 1);
    for (std::size_t block = 0; block < edid.size(); block += 128) {
        std::uint8_t sum = 0;
        for (std::size_t i = 0; i < 127; ++i) {
            sum = static_cast<std::uint8_t>(sum + edid[block + i]);
        }
        edid[block + 127] = static_cast<std::uint8_t>(0x100 - sum);
    }
    if (spoil) {
        ++edid.back();
    }
    return edid;
}

// As hexadecimal digits, the form of a panel file's "edid" and of a notebook's layout.
inline std::string HexDigits(const std::vector<std::uint8_t>& bytes) {
    std::string digits;
    char pair[3];
    for (const std::uint8_t byte : bytes) {
        std::snprintf(pair, sizeof pair, "%02X", byte);
        digits += pair;
    }
    return digits;
}

}  // namespace test_support
