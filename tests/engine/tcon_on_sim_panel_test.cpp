// The chip access object against the simulated panel, through the real AUX layer.
#include <gtest/gtest.h>

#include <fstream>
#include <numeric>
#include <vector>

#include "engine/tcon_access.h"
#include "sim_panel_file.h"

namespace {

// The values wrap after 255: with seed 7 the sector starts at 7 and reaches 0 at byte 249.
std::vector<std::uint8_t> Sector(std::uint8_t seed) {
    std::vector<std::uint8_t> bytes(4096);
    std::iota(bytes.begin(), bytes.end(), seed);
    return bytes;
}

class TconOnSimPanel : public ::testing::Test {
  protected:
    // A fatal failure here keeps the test body from running on a closed object.
    void SetUp() override { ASSERT_EQ(tcon.Open(), RC_OK) << tcon.LastFailure(); }
    void TearDown() override { tcon.Close(); }

    std::vector<std::uint8_t> ReadBack(std::uint32_t address) {
        std::vector<std::uint8_t> bytes(4096, 0);
        // EXPECT is needed because ASSERT returns without a value, which a function with a result
        // does not allow.
        EXPECT_EQ(tcon.ReadSector(address, bytes.data()), RC_OK) << tcon.LastFailure();
        return bytes;
    }

    // Reads the backing file directly, past the access object, so a mistake shared by its reads
    // and writes cannot hide. The flash address serves as the file offset, and bytes that a short
    // file lacks stay 0.
    std::vector<std::uint8_t> FlashFile(std::uint32_t address) const {
        std::ifstream file(panel.folder() / "panel.flash.bin", std::ios::binary);
        file.seekg(address);
        std::vector<std::uint8_t> bytes(4096, 0);
        file.read(reinterpret_cast<char*>(bytes.data()), 4096);
        return bytes;
    }

    // Declared before the access object, so it is built first and destroyed last.
    testsupport::SimPanelFile panel{nlohmann::json{{"flash", "panel.flash.bin"},
                                                   {"status_reg1", 0x1C},
                                                   {"status_reg2", 0x02},
                                                   {"rework_ack_attempt", 2}}};
    CTconAccess tcon;
};

TEST_F(TconOnSimPanel, EntersReworkModeAndRewritesASectorWithProtectionLiftedAndRestored) {
    // Starts at 1 so that the 0 checked below must come from the call.
    std::int32_t inMode = 1;
    ASSERT_EQ(tcon.CheckReworkMode(inMode), RC_OK) << tcon.LastFailure();
    EXPECT_EQ(inMode, 0);
    ASSERT_EQ(tcon.SetReworkMode(), RC_OK)
        << tcon.LastFailure();  // acknowledged on the second attempt
    ASSERT_EQ(tcon.MarkReworkMode(), RC_OK) << tcon.LastFailure();
    ASSERT_EQ(tcon.CheckReworkMode(inMode), RC_OK) << tcon.LastFailure();
    EXPECT_EQ(inMode, 1);

    std::uint8_t status1 = 0;
    std::uint8_t status2 = 0;
    ASSERT_EQ(tcon.ReadStatusReg1(status1), RC_OK);
    ASSERT_EQ(tcon.ReadStatusReg2(status2), RC_OK);
    EXPECT_EQ(status1, 0x1C);
    EXPECT_EQ(status2, 0x02);

    // Protected: the erase is accepted and changes nothing.
    const auto before = ReadBack(0x4000);
    ASSERT_EQ(tcon.EraseSector(0x4000), RC_OK) << tcon.LastFailure();
    // The erase returned RC_OK, so only reading the sector back shows that nothing changed.
    EXPECT_EQ(ReadBack(0x4000), before);

    // The mask clears bits 2 to 6, which turns 0x1C into 0x00. The second register is passed along
    // unchanged because both are written together.
    const std::uint8_t lifted[2] = {static_cast<std::uint8_t>(status1 & 0x83), status2};
    ASSERT_EQ(tcon.WriteStatusRegs(lifted), RC_OK) << tcon.LastFailure();
    ASSERT_EQ(tcon.EraseSector(0x4000), RC_OK) << tcon.LastFailure();
    // An erased sector reads as 0xFF throughout, the state the programming below starts from.
    EXPECT_EQ(ReadBack(0x4000), std::vector<std::uint8_t>(4096, 0xFF));

    const auto image = Sector(7);
    ASSERT_EQ(tcon.ProgramSector(0x4000, image.data()), RC_OK) << tcon.LastFailure();
    EXPECT_EQ(ReadBack(0x4000), image);
    EXPECT_EQ(FlashFile(0x4000), image);

    // Both variables still hold the values read before the protection was lifted.
    const std::uint8_t restored[2] = {status1, status2};
    ASSERT_EQ(tcon.WriteStatusRegs(restored), RC_OK) << tcon.LastFailure();
    ASSERT_EQ(tcon.ReadStatusReg1(status1), RC_OK);
    EXPECT_EQ(status1, 0x1C);
}

}  // namespace
