// The updater's tasks without the updater's window: an application object that holds one image
// and the chip, and a window that shows nothing, so that a pass costs only what the tasks do.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/updater_host.h"
#include "platform/app.h"
#include "platform/wnd.h"

class BenchUpdater : public CWinApp, public IUpdaterHost {
  public:
    BenchUpdater(std::uint16_t command, std::int32_t kind, std::vector<std::uint8_t> image);

    CTconAccess& Tcon() override { return tcon_; }
    std::uint16_t CommandWord() const override { return command_; }
    std::int32_t ImageKind() const override { return kind_; }
    std::uint8_t SectorCount() const override;
    const std::uint8_t* ImageBuffer() const override { return image_.data(); }
    std::uint8_t* ReadBackBuffer() override { return readBack_.data(); }
    // Every line is built, as in the updater; none is kept.
    std::int32_t WriteLog(std::wstring) override { return 0; }
    std::int32_t ReportError(std::int32_t, std::uint32_t) override { return 0; }

  private:
    std::uint16_t command_;
    std::int32_t kind_;
    std::size_t imageBytes_;
    std::vector<std::uint8_t> image_;
    std::vector<std::uint8_t> readBack_;
    CTconAccess tcon_;
};

class SilentWindow : public CWnd, public ITaskWindow {
  public:
    void SetStatusText(std::wstring text) override { status_ = std::move(text); }
    void ShowWaitText(std::int32_t) override {}
    HWND WindowHandle() override { return GetSafeHwnd(); }

  private:
    std::wstring status_;
};
