// The rework tool's TCON access against the simulated panel, with every pause recorded instead of
// slept.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <memory>

#include "platform/sleep.h"
#include "rework/rework_procedure.h"
#include "rework/tavik_app.h"
#include "sim_panel_file.h"

namespace {

class TavikTconTest : public ::testing::Test {
  protected:
    void SetUp() override {
        previousSleep =
            platform::ReplaceSleepForTesting([this](std::uint32_t ms) { sleeps.push_back(ms); });
    }
    void TearDown() override {
        app.reset();
        platform::ReplaceSleepForTesting(previousSleep);
    }

    // A panel in rework mode with these keys; its flash all 0xFF but for the given bytes.
    void Open(nlohmann::json keys, std::map<std::uint32_t, std::uint8_t> flashBytes = {}) {
        nlohmann::json file = {{"rework_mode", true}, {"flash", "panel.flash.bin"}};
        if (!keys.is_null()) {
            file.update(keys);
        }
        app.reset();    // closes the layer that an earlier panel was opened through
        panel.reset();  // its destructor clears the variable that the new one sets
        panel = std::make_unique<testsupport::SimPanelFile>(file);
        std::vector<std::uint8_t> flash(0x10000, 0xFF);
        for (const auto& [address, byte] : flashBytes) {
            flash[address] = byte;
        }
        std::ofstream(panel->folder() / "panel.flash.bin", std::ios::binary)
            .write(reinterpret_cast<const char*>(flash.data()),
                   static_cast<std::streamsize>(flash.size()));
        app = std::make_unique<CTavikApp>();
        ASSERT_EQ(CGPLib::InitCAPI(), 0);
        app->m_chip.m_bOpen = 1;
        app->m_bTconReady = true;
        sleeps.clear();
    }

    int Count(const std::string& line) const {
        const auto trace = panel->TraceLines();
        return static_cast<int>(std::count(trace.begin(), trace.end(), line));
    }

    std::vector<std::uint32_t> sleeps;
    platform::SleepFunction previousSleep;
    std::unique_ptr<testsupport::SimPanelFile> panel;
    std::unique_ptr<CTavikApp> app;
};

TEST_F(TavikTconTest, BusyWaitKeepsThePreviousStateWhenAStatusReadFails) {
    struct Case {
        const char* name;
        int eraseBusyReads;  // status reads the panel shows busy after the erase
        int failAt;          // AUX call that fails (the frame is call 1)
        int reads;
        std::int32_t result;
    };
    const std::vector<Case> cases = {
        {"idle at once", 0, 0, 91, kTavikOk},
        {"busy twice", 2, 0, 91, kTavikOk},
        {"busy beyond the limit", 5, 0, 3, kTavikFlashTimeout},
        // The first read fails: before any read the TCON counts as idle.
        {"first read fails", 5, 2, 3, kTavikOk},
        // A later read fails: the busy state of the read before it stays.
        {"later read fails", 5, 3, 3, kTavikFlashTimeout},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Open({{"busy_reads", {{"erase", c.eraseBusyReads}}},
              {"fail_aux_at", c.failAt},
              {"fail_aux_count", 1}});
        ASSERT_EQ(
            app->m_chip.SendFrame(protocol::MakeFrame(protocol::Opcode::kSectorErase, 0, 0x4000)),
            0);
        EXPECT_EQ(app->m_chip.BusyWait(c.reads, kTavikFlashTimeout), c.result);
        EXPECT_EQ(sleeps.front(), 5u);  // the pause after the frame, before the first read
        EXPECT_TRUE(std::all_of(sleeps.begin(), sleeps.end(), [](auto ms) { return ms == 5; }));
    }
}

TEST_F(TavikTconTest, SetReworkModeMakesFiveAttempts) {
    const std::string request = "W 040B1 3 03 55 FF ok";
    Open({{"rework_mode", false}, {"rework_ack_attempt", 5}});
    EXPECT_EQ(app->SetReworkMode(), kTavikOk);
    EXPECT_EQ(Count(request), 5);
    EXPECT_EQ(Count("W 040B1 3 03 56 FF ok"), 1);  // the answer register is preset once

    Open({{"rework_mode", false}, {"rework_ack_attempt", 6}});
    EXPECT_EQ(app->SetReworkMode(), kTavikFailed);
    EXPECT_EQ(Count(request), 5);
    EXPECT_EQ(std::count(sleeps.begin(), sleeps.end(), 20u), 10);

    // Not ready: the same attempts and pauses, without a single transfer.
    Open({});
    app->m_bTconReady = false;
    const auto before = panel->TraceLines().size();
    EXPECT_EQ(app->SetReworkMode(), kTavikFailed);
    EXPECT_EQ(sleeps, std::vector<std::uint32_t>(10, 20));
    EXPECT_EQ(panel->TraceLines().size(), before);
}

TEST_F(TavikTconTest, FirmwareVersionKeepsTenBits) {
    // The simulated TCON reports the version bytes from flash 0xA004 and 0xA005 at power-on.
    Open({}, {{0xA004, 0x07}, {0xA005, 0x34}});
    EXPECT_EQ(app->ReadFirmwareVersion(), 0x334);
    EXPECT_EQ(std::count(sleeps.begin(), sleeps.end(), 20u), 2);

    // Reads that fail leave their byte 0.
    app->m_bTconReady = false;
    EXPECT_EQ(app->ReadFirmwareVersion(), 0);

    // An erased code region holds no firmware at all.
    Open({});
    EXPECT_EQ(app->ReadFirmwareVersion(), 0);
}

TEST_F(TavikTconTest, OperationsRefuseWithoutTheLayer) {
    Open({});
    app->m_bTconReady = false;
    std::uint8_t byte = 0x77;
    std::uint8_t page[256] = {};
    const auto before = panel->TraceLines().size();
    EXPECT_EQ(app->ReadStatusReg(1, byte), kTavikFailed);
    EXPECT_EQ(app->WriteStatusRegs(page), kTavikFailed);
    EXPECT_EQ(app->EraseSector(0), kTavikFailed);
    EXPECT_EQ(app->ProgramPage(0, page), kTavikFailed);
    EXPECT_EQ(app->ReadPage(0, page), kTavikFailed);
    EXPECT_EQ(byte, 0x77);
    EXPECT_EQ(panel->TraceLines().size(), before);
}

TEST(ReworkProgress, PositionsFollowEachPhasesSpan) {
    struct Phase {
        std::int32_t base, span, sectors;
        std::vector<std::int32_t> positions;
    };
    const std::vector<Phase> phases = {
        {0, 20, 4, {5, 10, 15, 20}},
        {20, 20, 4, {25, 30, 35, 40}},
        {40, 10, 4, {42, 45, 47, 50}},
        {50, 20, 8, {52, 55, 57, 60, 62, 65, 67, 70}},
        {70, 20, 8, {72, 75, 77, 80, 82, 85, 87, 90}},
        {90, 10, 8, {91, 92, 93, 95, 96, 97, 98, 100}},
    };
    for (const Phase& phase : phases) {
        std::vector<std::int32_t> positions;
        for (std::int32_t done = 1; done <= phase.sectors; ++done) {
            positions.push_back(PhaseProgress(phase.base, phase.span, done, phase.sectors));
        }
        EXPECT_EQ(positions, phase.positions);
    }
}

}  // namespace
