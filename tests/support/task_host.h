// The updater's two tasks run in this process, without the updater's window or command line: an
// application object that holds one image and the chip, and a window that shows nothing. Tests
// and measurements derive from it to keep what the tasks log.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/updater_host.h"
#include "journal/panel_journal.h"
#include "platform/app.h"
#include "platform/wnd.h"
#include "scripted_hold.h"

namespace testsupport {

class TaskHost : public CWinApp, public IUpdaterHost {
  public:
    // The image as the loader would leave it: its bytes, counted in whole sectors.
    TaskHost(std::uint16_t command, std::int32_t kind, std::vector<std::uint8_t> image);

    CTconAccess& Tcon() override { return tcon_; }
    std::uint16_t CommandWord() const override { return command_; }
    std::int32_t ImageKind() const override { return kind_; }
    std::uint8_t SectorCount() const override;
    const std::uint8_t* ImageBuffer() const override { return image_.data(); }
    std::uint8_t* ReadBackBuffer() override { return readBack_.data(); }
    // Every line is built, as in the updater; none is kept unless a derived host keeps it.
    std::int32_t WriteLog(std::wstring) override { return 0; }
    std::int32_t ReportError(std::int32_t, std::uint32_t) override { return 0; }
    // The updater's own journal, beside the panel file as the simulated library names it.
    IFlashJournal& Journal() override { return journal_; }
    // A hold that answers as the test sets it and keeps what was asked of it, so that the task
    // neither reads this machine's battery nor takes its locks.
    IMachineHold& Hold() override { return hold; }
    ScriptedHold hold;

    // Opens the chip, runs the task that the command word selects, closes the chip.
    ResultCode RunTask();

  private:
    std::uint16_t command_;
    std::int32_t kind_;
    std::size_t imageBytes_;
    std::vector<std::uint8_t> image_;
    std::vector<std::uint8_t> readBack_;
    CTconAccess tcon_;
    PanelJournal journal_;
};

class SilentTaskWindow : public CWnd, public ITaskWindow {
  public:
    void SetStatusText(std::wstring) override {}
    void ShowWaitText(std::int32_t) override {}
    HWND WindowHandle() override { return GetSafeHwnd(); }
};

}  // namespace testsupport
