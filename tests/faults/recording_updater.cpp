#include "recording_updater.h"

#include "sweep_panel.h"

namespace faults {
namespace {

class RecordingUpdater : public CWinApp, public IUpdaterHost {
  public:
    RecordingUpdater(std::uint16_t command, std::int32_t kind, std::vector<std::uint8_t> image)
        : command_(command),
          kind_(kind),
          imageBytes_(image.size()),
          image_(std::move(image)),
          readBack_(kImageBufferSize) {
        image_.resize(kImageBufferSize);
    }

    CTconAccess& Tcon() override { return tcon_; }
    std::uint16_t CommandWord() const override { return command_; }
    std::int32_t ImageKind() const override { return kind_; }
    std::uint8_t SectorCount() const override {
        return static_cast<std::uint8_t>((imageBytes_ + 4095) / 4096);
    }
    const std::uint8_t* ImageBuffer() const override { return image_.data(); }
    std::uint8_t* ReadBackBuffer() override { return readBack_.data(); }
    std::int32_t WriteLog(std::wstring line) override {
        run.log.push_back({TransactionsMade() - start, std::move(line)});
        return 0;
    }
    std::int32_t ReportError(std::int32_t code, std::uint32_t) override {
        run.errors.push_back({code, tcon_.lastGpuError});
        return 0;
    }

    TaskRun run{RC_OK, {}, {}, 0};
    const std::uint64_t start = TransactionsMade();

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
    void SetStatusText(std::wstring) override {}
    void ShowWaitText(std::int32_t) override {}
    HWND WindowHandle() override { return GetSafeHwnd(); }
};

}  // namespace

TaskRun RunUpdaterTask(std::uint16_t command, std::int32_t kind,
                       const std::vector<std::uint8_t>& image) {
    RecordingUpdater app(command, kind, image);
    SilentWindow window;
    const ResultCode opened = app.Tcon().Open();
    if (opened != RC_OK) {
        return {opened, {}, {}, 0};
    }
    app.run.result = (command & CMD_VERSION) != 0 ? CheckVersion(&window) : UpdateFlash(&window);
    app.Tcon().Close();
    app.run.calls = TransactionsMade() - app.start;
    return app.run;
}

}  // namespace faults
