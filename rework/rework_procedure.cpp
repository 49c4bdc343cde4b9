#include "rework/rework_procedure.h"

#include <cstring>
#include <filesystem>

#include "engine/guarded_pass.h"
#include "engine/sp_off_wait.h"
#include "journal/panel_journal.h"
#include "platform/text.h"
#include "platform/text_file.h"
#include "rework/rework_flash_chip.h"
#include "rework/tavik_app.h"
#include "rework/update_dlg.h"

namespace {

using protocol::flash::kPageSize;
using protocol::flash::kSectorSize;
// The code image's page that holds its firmware version, which the TCON reports and the tool
// skips a current panel by.
constexpr std::uint32_t kVersionPageOffset = protocol::flash::kCodeVersionPage;
constexpr UINT kProgressSendTimeoutMs = 500;

// The chip as the SP-off wait reaches it: an access is made only while the TCON is ready, and
// none ends the wait, since the rework decides by its read-back alone.
class SpOffAccess {
  public:
    explicit SpOffAccess(CTavikApp& app) : app_(app) {}
    std::int32_t ReadReg(std::uint16_t reg, std::uint8_t& value) {
        if (app_.m_bTconReady) {
            app_.m_chip.ReadReg(reg, value);
        }
        return kTavikOk;
    }
    std::int32_t WriteReg(std::uint16_t reg, std::uint8_t value) {
        if (app_.m_bTconReady) {
            app_.m_chip.WriteReg(reg, value);
        }
        return kTavikOk;
    }
    std::int32_t WriteDataByte(std::uint8_t byte) {
        if (app_.m_bTconReady) {
            app_.m_chip.TransferData(1, 1, &byte);
        }
        return kTavikOk;
    }

  private:
    CTavikApp& app_;
};

// The flash's status registers through the tool's own operations.
class StatusRegisters {
  public:
    explicit StatusRegisters(CTavikApp& app) : app_(app) {}
    std::int32_t ReadStatusReg1(std::uint8_t& value) { return app_.ReadStatusReg(1, value); }
    std::int32_t ReadStatusReg2(std::uint8_t& value) { return app_.ReadStatusReg(2, value); }
    std::int32_t WriteStatusRegs(const std::uint8_t* pair) { return app_.WriteStatusRegs(pair); }

  private:
    CTavikApp& app_;
};

class Rework {
  public:
    Rework(CTavikApp& app, CUpdateCfgCodeDlg& window) : app_(app), window_(window) {}

    bool Run();

  private:
    bool Image(ReworkImage& image, std::uint32_t base, std::int32_t progressBase);
    void Phase(const wchar_t* title, ReworkImage& image, std::uint32_t base, std::int32_t sectors,
               std::int32_t progressBase, std::int32_t span,
               void (Rework::*sectorStep)(ReworkImage&, std::uint32_t, std::uint32_t));
    void EraseStep(ReworkImage& image, std::uint32_t base, std::uint32_t sector);
    void WriteStep(ReworkImage& image, std::uint32_t base, std::uint32_t sector);
    void VerifyStep(ReworkImage& image, std::uint32_t base, std::uint32_t sector);
    bool EndFailedEarly(const std::wstring& reason);
    template <class Pass>
    bool TellEnd(Pass& pass);
    bool IsVersionPage(const ReworkImage& image, std::uint32_t offset) const {
        return &image == &app_.m_codeImage && offset == kVersionPageOffset &&
               static_cast<std::uint32_t>(image.length) > kVersionPageOffset;
    }

    void ShowStatus() {
        window_.m_strStatus = text_;
        Send(UM_SHOW_STATUS, 0);
    }
    void Progress(std::int32_t position) { Send(UM_SET_PROGRESS, static_cast<WPARAM>(position)); }
    void Send(UINT message, WPARAM wParam) {
        DWORD_PTR ignored = 0;
        SendMessageTimeoutW(window_.GetSafeHwnd(), message, wParam, 0, SMTO_NORMAL,
                            kProgressSendTimeoutMs, &ignored);
    }

    CTavikApp& app_;
    CUpdateCfgCodeDlg& window_;
    std::wstring text_;
    bool unreadPage_ = false;
};

void Rework::EraseStep(ReworkImage&, std::uint32_t base, std::uint32_t sector) {
    app_.EraseSector(base + kSectorSize * sector);
}

void Rework::WriteStep(ReworkImage& image, std::uint32_t base, std::uint32_t sector) {
    for (std::uint32_t page = 0; page < kSectorSize / kPageSize; ++page) {
        const std::uint32_t offset = kSectorSize * sector + kPageSize * page;
        if (!IsVersionPage(image, offset)) {  // written last, see Image
            app_.ProgramPage(base + offset, image.data.get() + offset);
        }
    }
}

void Rework::VerifyStep(ReworkImage& image, std::uint32_t base, std::uint32_t sector) {
    for (std::uint32_t page = 0; page < kSectorSize / kPageSize; ++page) {
        const std::uint32_t offset = kSectorSize * sector + kPageSize * page;
        if (app_.ReadPage(base + offset, image.readBack.get() + offset) != kTavikOk) {
            unreadPage_ = true;
        }
    }
}

void Rework::Phase(const wchar_t* title, ReworkImage& image, std::uint32_t base,
                   std::int32_t sectors, std::int32_t progressBase, std::int32_t span,
                   void (Rework::*sectorStep)(ReworkImage&, std::uint32_t, std::uint32_t)) {
    text_ = title;
    ShowStatus();
    for (std::int32_t sector = 0; sector < sectors; ++sector) {
        text_ += platform::FormatW(L"%d ", sector);
        (this->*sectorStep)(image, base, static_cast<std::uint32_t>(sector));
        ShowStatus();
        Progress(PhaseProgress(progressBase, span, sector + 1, sectors));
    }
}

// Every erase, program and read is attempted; only the comparison decides.
bool Rework::Image(ReworkImage& image, std::uint32_t base, std::int32_t progressBase) {
    const std::int32_t sectors =
        (image.length + static_cast<std::int32_t>(kSectorSize) - 1) / kSectorSize;
    Phase(L"[ Sector erase ] : ", image, base, sectors, progressBase, 20, &Rework::EraseStep);
    Phase(L"[ Page write ] : ", image, base, sectors, progressBase + 20, 20, &Rework::WriteStep);
    // The firmware version goes in only after every other page, so that a rework cut short never
    // leaves a panel that reads as current with the rest of its code missing.
    if (IsVersionPage(image, kVersionPageOffset)) {
        app_.ProgramPage(base + kVersionPageOffset, image.data.get() + kVersionPageOffset);
    }
    // A page that could not be read differs: its buffer still holds what it was filled with,
    // which may be the very bytes that the image has there.
    unreadPage_ = false;
    Phase(L"[ Verify ] : ", image, base, sectors, progressBase + 40, 10, &Rework::VerifyStep);
    return !unreadPage_ && std::memcmp(image.data.get(), image.readBack.get(),
                                       static_cast<std::size_t>(image.length)) == 0;
}

bool Rework::EndFailedEarly(const std::wstring& reason) {
    WriteResultFile(L"Rework Fail\n", kTargetFirmwareVersion);
    text_ = reason + L": Failed";
    ShowStatus();
    Progress(100);
    return false;
}

// Tells the station what became of the panel when it is not simply the rework's pass or fail.
template <class Pass>
bool Rework::TellEnd(Pass& pass) {
    const std::string file = pass.JournalFile();
    switch (pass.Outcome()) {
        case PassOutcome::kPutBack:
            TellStation("Tavik: the panel was put back as it was (" + SectorRange(pass.Backup()) +
                        ", the status registers included)");
            break;
        case PassOutcome::kNotPutBack:
            TellStation("Tavik: the panel could not be put back (" + pass.Why() +
                        "); the backup stays in " + file + ": run tconctl recover");
            return false;
        case PassOutcome::kVerified:
            if (!pass.ProtectionBack()) {
                TellStation("Tavik: the rework is in, but the block protection did not go back (" +
                            pass.Why() + "); the journal " + file +
                            " stays, marked verified: run tconctl recover");
                return false;
            }
            break;
        default:
            break;
    }
    if (pass.JournalStays()) {
        TellStation("Tavik: " + pass.Why());
    }
    return true;
}

bool Rework::Run() {
    SpOffAccess spAccess(app_);
    SpOffWait spOff(spAccess, protocol::rework::kSpOff);
    spOff.Request();
    spOff.Wait({});
    if (!spOff.Settled()) {
        return EndFailedEarly(L"[ SP off ] : no settled status");
    }
    // Both images' sectors, as the rework writes them, one after the other from 0x0000.
    const auto codeSectors =
        static_cast<std::uint32_t>((app_.m_codeImage.length + kSectorSize - 1) / kSectorSize);
    const std::uint32_t sectors = protocol::flash::kConfigSectors + codeSectors;
    std::vector<std::uint8_t> image(static_cast<std::size_t>(sectors) * kSectorSize);
    std::copy_n(app_.m_cfgImage.data.get(), protocol::flash::kConfigBytes, image.begin());
    std::copy_n(app_.m_codeImage.data.get(), static_cast<std::size_t>(codeSectors) * kSectorSize,
                image.begin() + protocol::flash::kConfigBytes);
    StatusRegisters statusRegisters(app_);
    ReworkFlashChip chip(app_);
    PanelJournal journal;
    // The power was judged before the rework started; the pass holds the machine from before its
    // first erase until it has ended.
    JudgedHold hold(app_.m_hold, {PowerVerdict::kEnough, "read before the rework"});
    GuardedPass pass(statusRegisters, chip, journal, &hold);
    PassPlan plan;
    plan.program = "tavik";
    plan.base = protocol::flash::kConfigBase;
    plan.sectors = sectors;
    plan.image = image.data();
    plan.imageDigest =
        Crc32(app_.m_codeImage.data.get(), static_cast<std::size_t>(app_.m_codeImage.length),
              Crc32(app_.m_cfgImage.data.get(), static_cast<std::size_t>(app_.m_cfgImage.length)));
    const bool begun = pass.Begin(plan);
    if (!pass.Notes().empty()) {
        TellStation("Tavik: " + pass.Notes());
    }
    if (!begun) {
        pass.End(false);
        if (pass.Outcome() == PassOutcome::kNotPutBack) {
            TellEnd(pass);
            return EndFailedEarly(L"[ Journal ] : not put back");
        }
        if (pass.Failure() == PassFailure::kPower) {
            TellStation("Tavik: " + pass.Why() + "; nothing was erased");
            return EndFailedEarly(L"[ Power ] : too low");
        }
        if (pass.Why().starts_with("reading the flash status registers")) {
            return EndFailedEarly(L"[ Status ] : unreadable");
        }
        TellStation("Tavik: no backup of the flash was kept (" + pass.Why() + "); " +
                    pass.NothingErased());
        return EndFailedEarly(L"[ Backup ] : not kept");
    }
    if (const std::string notes = app_.m_hold.Notes(); !notes.empty()) {
        TellStation("Tavik: [Hold] " + notes + "; the rework goes on");
    }
    pass.Erasing();
    const bool configPassed = Image(app_.m_cfgImage, protocol::flash::kConfigBase, 0);
    Progress(50);
    if (!spOff.BitSeen()) {
        spOff.Step();
    }
    // Whatever protection came back while the configuration image was written is lifted too.
    if (pass.LiftAgain() != kTavikOk) {
        pass.End(false);
        TellEnd(pass);
        return EndFailedEarly(L"[ Status ] : unreadable");
    }
    const bool codePassed = Image(app_.m_codeImage, protocol::flash::kCodeBase, 50);

    bool passed = configPassed && codePassed;
    if (!passed) {
        // Should the put-back fail, the next run must rework this panel: with its version erased
        // it no longer reads as current, whichever image failed. A put-back writes it again.
        app_.EraseSector(protocol::flash::kCodeBase + protocol::flash::kCodeVersionSector);
    }
    pass.End(passed);
    TellEnd(pass);
    if (!pass.PreviousNote().empty()) {
        TellStation("Tavik: " + pass.PreviousNote());
    }
    WriteResultFile(passed ? L"Rework Pass\n" : L"Rework Fail\n", kTargetFirmwareVersion);
    text_ += passed ? L": Passed" : L": Failed";
    ShowStatus();
    Progress(100);
    return passed;
}

// Before the rework touches the panel: a battery that runs out mid-pass leaves it half written.
// A refusal records no result, as a rework that never started does not.
bool PowerAllowsRework(CTavikApp& app, CUpdateCfgCodeDlg& window) {
    const PowerReading power = app.m_hold.ReadPower();
    if (power.verdict == PowerVerdict::kUnknown) {
        TellStation("Tavik: [Power] " + power.words + "; the rework goes on");
    }
    if (power.verdict != PowerVerdict::kTooLow) {
        return true;
    }
    TellStation("Tavik: [Power] " + power.words +
                ": plug the notebook in; nothing was done and no result was recorded");
    window.m_strStatus = L"[ Power ] : plug the notebook in";
    DWORD_PTR ignored = 0;
    SendMessageTimeoutW(window.GetSafeHwnd(), UM_SHOW_STATUS, 0, 0, SMTO_NORMAL,
                        kProgressSendTimeoutMs, &ignored);
    return false;
}

}  // namespace

std::int32_t PhaseProgress(std::int32_t base, std::int32_t span, std::int32_t done,
                           std::int32_t sectors) {
    const float position = static_cast<float>(base) + static_cast<float>(span) *
                                                          static_cast<float>(done) /
                                                          static_cast<float>(sectors);
    return static_cast<std::int32_t>(position);
}

WaitingRework SettleWaitingRework() {
    CTavikApp* app = CurrentTavikApp();
    if (app == nullptr) {
        return WaitingRework::kNone;
    }
    StatusRegisters statusRegisters(*app);
    ReworkFlashChip chip(*app);
    PanelJournal journal;
    const JournalLook look = FindPanelJournal(chip, journal);
    if (!look.notes.empty()) {
        TellStation("Tavik: " + look.notes);
    }
    if (!look.error.empty() || look.code != 0) {
        TellStation("Tavik: the journals could not be looked at (" +
                    (look.error.empty() ? chip.Where() : look.error) + ")");
        return WaitingRework::kFailed;
    }
    if (!look.mine) {
        return WaitingRework::kNone;
    }
    const std::string file = journal.Where(*look.mine);
    // The machine is held while the journal's sectors and status registers go back.
    HeldForPass held(app->m_hold);
    held.Take();
    // A rework cut after its last page holds both images: it is finished, not undone.
    const SettleOutcome settled = SettleJournal(statusRegisters, chip, journal, *look.mine,
                                                look.mine->program == std::string("tavik"));
    if (!settled.done) {
        TellStation("Tavik: the pass that left " + file + " could not be completed (" +
                    settled.failure + "): run tconctl recover");
        return WaitingRework::kFailed;
    }
    if (!settled.journalGone) {
        TellStation("Tavik: " + settled.failure);
    }
    TellStation("Tavik: the pass that left " + file +
                (settled.putBack ? " was put back first" : " was completed"));
    return settled.putBack ? WaitingRework::kPutBack : WaitingRework::kCompleted;
}

std::int32_t RunRework(CUpdateCfgCodeDlg* window) {
    CTavikApp* app = CurrentTavikApp();
    if (window == nullptr || app == nullptr) {
        return -1;
    }
    if (!PowerAllowsRework(*app, *window)) {
        app->m_nExitCode = kExitLowPower;
        window->m_nAnimState = kAnimIdle;
        return 0;
    }
    app->m_hold.UseWindow(window);
    const bool passed = Rework(*app, *window).Run();
    app->m_hold.UseWindow(nullptr);
    app->m_nExitCode = passed ? kExitPassedOrSkipped : kExitReworkFailed;
    window->m_nAnimState = kAnimIdle;
    return 0;
}

void WriteResultFile(const std::wstring& message, std::uint32_t version) {
    const auto first = platform::ToNarrow(message);
    const auto second =
        platform::ToNarrow(platform::FormatW(L"Firmware version : 0x%06X\n", version));
    const platform::WholeFileResult written =
        first && second ? platform::WriteTextFileSaying(kResultFile, *first + *second)
                        : platform::WholeFileResult{false, false, "the text has no ANSI form"};
    if (!written.written) {
        const auto shown = platform::ToNarrow(message.substr(0, message.find(L'\n')));
        TellStation(std::string("Tavik: ") + kResultFile + " was not written (" + written.error +
                    "); the result was \"" + shown.value_or("?") + "\"");
        if (CTavikApp* app = CurrentTavikApp()) {
            app->m_bResultNotRecorded = true;
        }
    }
}

std::optional<std::string> RemoveEarlierResultFile() {
    std::string error;
    if (platform::RemoveFile(kResultFile, error)) {
        return std::nullopt;
    }
    return error;
}
