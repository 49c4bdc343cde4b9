// The rework procedure inside one process: what the window is told, and in which order. Pauses
// are recorded, not slept, so a whole rework runs in moments.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include "platform/sleep.h"
#include "rework/rework_procedure.h"
#include "rework/tavik_app.h"
#include "rework/update_dlg.h"
#include "sim_panel_file.h"

namespace {

// Records what the procedure shows, as the window would show it.
class RecordingDialog : public CUpdateCfgCodeDlg {
  public:
    std::vector<std::wstring> statuses;
    std::vector<WPARAM> progress;

  protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
        if (message == UM_SHOW_STATUS)
            statuses.push_back(m_strStatus);
        if (message == UM_SET_PROGRESS)
            progress.push_back(wParam);
        return CUpdateCfgCodeDlg::WindowProc(message, wParam, lParam);
    }
};

class ReworkProcedureTest : public ::testing::Test {
  protected:
    void SetUp() override {
        previousSleep = platform::ReplaceSleepForTesting([](std::uint32_t) {});
    }
    void TearDown() override {
        app.reset();
        platform::ReplaceSleepForTesting(previousSleep);
    }

    void Run(nlohmann::json keys) {
        nlohmann::json file = {{"rework_mode", true}, {"flash", "panel.flash.bin"}};
        file.update(keys);
        app.reset();
        panel.reset();  // its destructor clears the variable that the new one sets
        panel = std::make_unique<testsupport::SimPanelFile>(file);
        app = std::make_unique<CTavikApp>();
        ASSERT_EQ(CGPLib::InitCAPI(), 0);
        app->m_chip.m_bOpen = 1;
        app->m_bTconReady = true;
        ASSERT_EQ(app->LoadReworkImages(), 0);
        if (zeroConfigImage) {
            std::fill_n(app->m_cfgImage.data.get(), app->m_cfgImage.length, 0x00);
        }
        const auto previous = std::filesystem::current_path();
        std::filesystem::current_path(panel->folder());
        EXPECT_EQ(RunRework(&dialog), 0);
        std::filesystem::current_path(previous);
    }

    std::string ResultFile() const {
        return testsupport::ReadFileText(panel->folder() / "Update.txt");
    }

    bool zeroConfigImage = false;
    RecordingDialog dialog;
    platform::SleepFunction previousSleep;
    std::unique_ptr<testsupport::SimPanelFile> panel;
    std::unique_ptr<CTavikApp> app;
};

TEST_F(ReworkProcedureTest, TellsTheWindowEachSectorAndTheOutcome) {
    Run({{"status_reg1", 0x1C}});

    EXPECT_EQ(ResultFile(), "Rework Pass\r\nFirmware version : 0x000134\r\n");
    EXPECT_EQ(app->m_nExitCode, kExitPassedOrSkipped);
    const std::vector<WPARAM> progress = {5,  10, 15, 20, 25, 30, 35, 40, 42, 45, 47,  50, 50,
                                          52, 55, 57, 60, 62, 65, 67, 70, 72, 75, 77,  80, 82,
                                          85, 87, 90, 91, 92, 93, 95, 96, 97, 98, 100, 100};
    EXPECT_EQ(dialog.progress, progress);

    const auto& s = dialog.statuses;
    ASSERT_FALSE(s.empty());
    EXPECT_EQ(s.front(), L"[ Sector erase ] : ");
    EXPECT_NE(std::find(s.begin(), s.end(), L"[ Page write ] : 0 1 2 3 "), s.end());
    EXPECT_NE(std::find(s.begin(), s.end(), L"[ Sector erase ] : 0 1 2 3 4 5 6 7 "), s.end());
    EXPECT_EQ(s.back(), L"[ Verify ] : 0 1 2 3 4 5 6 7 : Passed");
    EXPECT_EQ(dialog.m_nAnimState, kAnimIdle);
}

// A page whose read fails is compared as whatever its buffer held, the zeros it was filled with,
// so an image of zeros whose programming and read-back both fail would compare equal. Here every
// page of the configuration image fails to be programmed and read: each attempt fails at its
// first call and goes on to the next page. The erase went through, so the flash there holds
// 0xFF, not the image.
TEST_F(ReworkProcedureTest, APageThatCouldNotBeReadCountsAsDiffering) {
    zeroConfigImage = true;
    Run({{"status_reg1", 0x1C}});
    ASSERT_EQ(ResultFile(), "Rework Pass\r\nFirmware version : 0x000134\r\n");
    const auto trace = panel->TraceLines();
    const auto lastErase =
        std::find(trace.begin(), trace.end(), "W 040A6 7 09 00 00 00 30 00 81 ok");
    const auto firstData = std::find_if(lastErase, trace.end(), [](const std::string& line) {
        return line.starts_with("W 040B1 16 ");
    });
    ASSERT_NE(firstData, trace.end());
    const auto firstFailing = firstData - trace.begin() + 1;  // calls count from 1
    const int pages = protocol::flash::kConfigBytes / protocol::flash::kPageSize;

    Run({{"status_reg1", 0x1C}, {"fail_aux_at", firstFailing}, {"fail_aux_count", 2 * pages}});
    const auto failed = panel->TraceLines();
    ASSERT_EQ(std::count_if(failed.begin(), failed.end(),
                            [](const std::string& line) { return line.ends_with(" fail"); }),
              2 * pages);
    EXPECT_EQ(ResultFile(), "Rework Fail\r\nFirmware version : 0x000134\r\n");
    EXPECT_EQ(app->m_nExitCode, kExitReworkFailed);
}

TEST_F(ReworkProcedureTest, UnreadableStatusRegistersStopBeforeAnyErase) {
    // Call 1 is the first SP-off step's data byte; the SP wait reads 0 from failed reads, which
    // counts as settled. Every call from the first status register frame on fails.
    Run({{"sp_settle_reads", 0}, {"fail_aux_at", 1}, {"fail_aux_count", 0}});
    EXPECT_EQ(ResultFile(), "Rework Fail\r\nFirmware version : 0x000134\r\n");
    EXPECT_EQ(dialog.statuses.back(), L"[ Status ] : unreadable: Failed");
    EXPECT_EQ(dialog.progress, std::vector<WPARAM>{100});
    EXPECT_EQ(app->m_nExitCode, kExitReworkFailed);
}

TEST_F(ReworkProcedureTest, SpStatusThatNeverSettlesEndsTheWaitAsFailed) {
    // SP takes longer to settle than the wait allows.
    Run({{"sp_settle_reads", 1000000}});
    EXPECT_EQ(ResultFile(), "Rework Fail\r\nFirmware version : 0x000134\r\n");
    EXPECT_EQ(dialog.statuses.back(), L"[ SP off ] : no settled status: Failed");
    const auto trace = panel->TraceLines();
    EXPECT_EQ(std::count_if(trace.begin(), trace.end(),
                            [](const std::string& l) { return l.rfind("W 040A6 7 09", 0) == 0; }),
              0);  // nothing erased
}

}  // namespace
