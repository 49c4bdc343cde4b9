// The digest that journals on users' disks already hold: any change of its value would make every
// journal left by an earlier version look damaged.
#include <gtest/gtest.h>

#include <cstdint>
#include <string_view>
#include <vector>

#include "engine/flash_journal.h"

namespace {

std::uint32_t Of(std::string_view text, std::uint32_t crc = 0) {
    return Crc32(reinterpret_cast<const std::uint8_t*>(text.data()), text.size(), crc);
}

TEST(Crc32Test, IsTheCrc32OfZlibAndContinuesAcrossPieces) {
    EXPECT_EQ(Of(""), 0x00000000u);
    EXPECT_EQ(Of("123456789"), 0xCBF43926u);  // the check value of the CRC catalogues
    EXPECT_EQ(Of("The quick brown fox jumps over the lazy dog"), 0x414FA339u);
    EXPECT_EQ(Of("6789", Of("12345")), Of("123456789"));

    std::vector<std::uint8_t> erased(0x1000, 0xFF);  // one erased sector
    EXPECT_EQ(Crc32(erased.data(), erased.size()),
              Crc32(erased.data() + 0x800, 0x800, Crc32(erased.data(), 0x800)));
}

}  // namespace
