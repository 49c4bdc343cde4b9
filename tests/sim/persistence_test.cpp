// What one process does to the panel is what the next one finds, even when the first one dies
// without cleaning up: the helper process changes the panel, a fresh power-on here reads it.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "sim/panel_file.h"
#include "sim/sample_images.h"
#include "tests/sim/helper_process.h"
#include "tests/sim/library_fixture.h"
#include "tests/sim/mailbox_driver.h"
#include "tests/sim/persistence_scenario.h"

namespace tcon_sim::testing {
namespace {

using ::testing::Each;
using ::testing::ElementsAreArray;
using Json = nlohmann::ordered_json;

class PersistenceTest : public LibraryTest, public ::testing::WithParamInterface<std::string> {
  protected:
    int RunHelper() { return RunPanelHelper(folder_, GetParam()); }
};

TEST_P(PersistenceTest, NextPowerOnSeesFlashAndStatusRegisters) {
    const auto before = MakeFactoryFlash();
    folder_.WriteBytes("chip.bin", before);
    const Json panel = {{"dpcd_revision", 0x12},
                        {"flash", "chip.bin"},
                        {"status_reg1", 0x1C},
                        {"build_date", {{"year", 2022}, {"month", 1}, {"day", 2}}},
                        {"status_reg2", 0x00}};
    folder_.WritePanel(panel);

    ASSERT_EQ(RunHelper(), 0);

    LibraryPort port(library_, PowerOn());
    MailboxDriver tcon(port);
    ASSERT_TRUE(tcon.RequestRework());
    EXPECT_EQ(tcon.ReadStatus(Opcode::kReadStatus1), kScenarioStatus1);
    EXPECT_EQ(tcon.ReadStatus(Opcode::kReadStatus2), kScenarioStatus2);
    const auto sector = [&] {
        std::vector<std::uint8_t> bytes;
        for (std::uint32_t at = kScenarioSector; at < kScenarioSector + 4096; at += 256) {
            const auto piece = tcon.ReadFlash(at, 256);
            bytes.insert(bytes.end(), piece.begin(), piece.end());
        }
        return bytes;
    }();
    const auto written = ScenarioBytes();
    const std::uint32_t inPage = kScenarioProgramAddress % 256;
    EXPECT_THAT(std::span(sector).subspan(inPage, 8), ElementsAreArray(written.data(), 8));
    EXPECT_THAT(std::span(sector).first(8), ElementsAreArray(written.data() + 8, 8));
    EXPECT_THAT(std::span(sector).subspan(8, inPage - 8), Each(0xFF));
    EXPECT_THAT(std::span(sector).subspan(256), Each(0xFF));
    // Nothing outside the sector moved.
    const auto after = folder_.ReadBytes("chip.bin");
    ASSERT_EQ(after.size(), before.size());
    EXPECT_TRUE(std::equal(before.begin(), before.begin() + kScenarioSector, after.begin()));
    EXPECT_TRUE(std::equal(before.begin() + kScenarioSector + 4096, before.end(),
                           after.begin() + kScenarioSector + 4096));

    Json expected = panel;
    expected["status_reg1"] = kScenarioStatus1;
    expected["status_reg2"] = kScenarioStatus2;
    EXPECT_EQ(folder_.ReadPanel(), expected);
}

// Two processes on one panel file each hold the document as they read it at power-on. A write-back
// puts the registers into the file as it stands, so that a change made since is not undone.
TEST(PanelFileWriteBackTest, KeepsWhatOthersChangedSinceThePowerOn) {
    PanelFolder folder;
    folder.WritePanel({{"status_reg1", 0x1C}, {"status_reg2", 0x00}});
    PanelFile first(folder.PanelFile());
    PanelFile second(folder.PanelFile());

    first.SaveStatusRegisters(0x00, 0x02);
    Json changed = folder.ReadPanel();
    changed["dpcd_revision"] = 0x12;
    folder.WritePanel(changed);
    second.SaveStatusRegisters(0x1C, 0x02);

    EXPECT_EQ(folder.ReadPanel(),
              (Json{{"status_reg1", 0x1C}, {"status_reg2", 0x02}, {"dpcd_revision", 0x12}}));
}

INSTANTIATE_TEST_SUITE_P(HelperEnds, PersistenceTest, ::testing::Values("close", "abandon"),
                         [](const auto& info) { return info.param; });

}  // namespace
}  // namespace tcon_sim::testing
