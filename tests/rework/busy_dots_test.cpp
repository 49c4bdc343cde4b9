// The busy-dots worker beside the window's thread; this suite also runs under ThreadSanitizer.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "rework/update_dlg.h"

namespace {

TEST(BusyDots, StopWrittenBeforeTheWorkerStartsStillEndsIt) {
    CUpdateCfgCodeDlg window;
    window.m_nAnimState = kAnimRequested;
    window.m_nAnimState = kAnimIdle;  // the rework ended before the worker got going
    window.m_pAnimThread = AfxBeginThread(&AnimateBusyDots, &window);
    window.m_pAnimThread->Join();
    EXPECT_EQ(window.m_nAnimState, kAnimIdle);
}

TEST(BusyDots, WorkerRunsUntilStoppedAndHasEndedWhenStopReturns) {
    CUpdateCfgCodeDlg window;
    window.m_nAnimState = kAnimRequested;
    window.m_pAnimThread = AfxBeginThread(&AnimateBusyDots, &window);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (window.m_nAnimState != kAnimRunning && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_EQ(window.m_nAnimState, kAnimRunning);
    // Its messages wait for a loop that this thread never runs, so each times out.
    window.StopAnimation();
    EXPECT_EQ(window.m_nAnimState, kAnimIdle);
}

// The window's thread takes the worker's messages in its loop, as the modal run does.
class PumpingWindow : public CUpdateCfgCodeDlg {
  public:
    using CWnd::DispatchSentMessages;
    int shown = 0;

  protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
        shown += message == UM_SHOW_WAIT ? 1 : 0;
        return CUpdateCfgCodeDlg::WindowProc(message, wParam, lParam);
    }
};

TEST(BusyDots, MessagesFromTheWorkerAreHandledOnTheWindowsThread) {
    PumpingWindow window;
    window.m_nAnimState = kAnimRequested;
    window.m_pAnimThread = AfxBeginThread(&AnimateBusyDots, &window);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (window.shown < 5 && std::chrono::steady_clock::now() < deadline) {
        window.DispatchSentMessages();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    window.StopAnimation();
    EXPECT_GE(window.shown, 5);
}

TEST(BusyDots, WithoutAWindowTheWorkerEndsAtOnce) {
    EXPECT_EQ(AnimateBusyDots(nullptr), 1u);
}

TEST(BusyDots, DotsCycleOneFourThreeTwo) {
    EXPECT_EQ(CUpdateCfgCodeDlg::DotsText(100), L".");
    EXPECT_EQ(CUpdateCfgCodeDlg::DotsText(99), L"....");
    EXPECT_EQ(CUpdateCfgCodeDlg::DotsText(98), L"...");
    EXPECT_EQ(CUpdateCfgCodeDlg::DotsText(97), L"..");
}

}  // namespace
