// The flash update task. Every step hands its line to the run log where it happens; the window
// learns of progress through its status text and two messages.
#include <cstring>

#include "engine/block_protection_lift.h"
#include "engine/flash_safeguard.h"
#include "engine/tcon_flash_chip.h"
#include "engine/updater_host.h"
#include "platform/text.h"
#include "platform/wnd.h"

namespace {

using protocol::flash::kSectorSize;
constexpr UINT kMessageTimeoutMs = 500;

// The flash's status registers as the update uses them: each write and read has its line in the
// run log before it is made.
class LoggedStatusRegisters {
  public:
    explicit LoggedStatusRegisters(IUpdaterHost& host) : host_(host) {}

    ResultCode ReadStatusReg1(std::uint8_t& value) {
        host_.WriteLog(L" Read status register-1.\n");
        return host_.Tcon().ReadStatusReg1(value);
    }
    ResultCode ReadStatusReg2(std::uint8_t& value) {
        host_.WriteLog(L" Read status register-2.\n");
        return host_.Tcon().ReadStatusReg2(value);
    }
    ResultCode WriteStatusRegs(const std::uint8_t* pair) {
        host_.WriteLog(L" Write Status register.\n");
        return host_.Tcon().WriteStatusRegs(pair);
    }

  private:
    IUpdaterHost& host_;
};

class FlashUpdate {
  public:
    FlashUpdate(IUpdaterHost& host, ITaskWindow& window) : host_(host), window_(window) {}

    ResultCode Run();

  private:
    ResultCode CheckPower();
    void TakeHold();
    ResultCode Prepare();
    ResultCode LiftProtection();
    ResultCode KeepBackup();
    void LogPutBack();
    bool ImageMatches() const;
    void SettleBackup(bool passed);
    ResultCode Phase(const wchar_t* title, const wchar_t* logTitle, const wchar_t* lineFormat,
                     ResultCode (FlashUpdate::*sectorStep)(std::uint32_t, std::uint32_t));
    ResultCode EraseStep(std::uint32_t address, std::uint32_t index);
    ResultCode WriteStep(std::uint32_t address, std::uint32_t index);
    ResultCode VerifyStep(std::uint32_t address, std::uint32_t index);
    ResultCode Compare();

    void Send(UINT message, WPARAM wParam) {
        DWORD_PTR ignored = 0;
        SendMessageTimeoutW(window_.WindowHandle(), message, wParam, 0, SMTO_NORMAL,
                            kMessageTimeoutMs, &ignored);
    }
    void ShowText() {
        window_.SetStatusText(text_);
        Send(UM_SHOW_STATUS, 0);
    }
    void ReportProgress() {
        const float percent = static_cast<float>(step_) * 100.0f / static_cast<float>(total_);
        Send(UM_SET_PROGRESS, static_cast<WPARAM>(static_cast<std::int32_t>(percent)));
        ++step_;
    }
    ResultCode Failed(ResultCode code, ResultCode result) {
        host_.ReportError(code, 0);
        return result;
    }
    void Log(const std::wstring& line) { host_.WriteLog(line); }

    IUpdaterHost& host_;
    ITaskWindow& window_;
    CTconAccess& tcon_ = host_.Tcon();
    std::uint32_t base_ = 0;
    std::uint32_t sectors_ = 0;
    std::int32_t step_ = 1;
    std::int32_t total_ = 0;
    std::wstring text_;
    LoggedStatusRegisters statusRegisters_{host_};
    BlockProtectionLift<LoggedStatusRegisters> protection_{statusRegisters_};
    // Declared after the protection, so let go of first: a put-back owed on an early way out is
    // made while the protection is still lifted.
    TconFlashChip chip_{tcon_};
    FlashSafeguard<TconFlashChip> safeguard_{chip_, host_.Journal()};
};

ResultCode FlashUpdate::Run() {
    const bool config = host_.ImageKind() == vec_cfg;
    base_ = config ? protocol::flash::kConfigBase : protocol::flash::kCodeBase;
    sectors_ = config ? protocol::flash::kConfigSectors : host_.SectorCount();
    total_ = static_cast<std::int32_t>(3 * sectors_);

    ResultCode result = CheckPower();
    if (result == RC_OK)
        result = Prepare();
    if (result == RC_OK)
        result = LiftProtection();
    if (result == RC_OK) {
        TakeHold();
        result = Phase(L"[ Erase ] : ", L" Erase flash.\n", L" [Flash erase] Addr : 0x%08X\n",
                       &FlashUpdate::EraseStep);
    }
    if (result == RC_OK) {
        result = Phase(L"[ Write ] : ", L" Write flash.\n", L" [Flash write] Addr : 0x%08X\n",
                       &FlashUpdate::WriteStep);
    }
    if (result == RC_OK) {
        result = Phase(L"[ Verify ] : ", L" Read flash.\n", L" [Flash verify] Addr : 0x%08X\n",
                       &FlashUpdate::VerifyStep);
    }
    // The backup goes back while the protection is still lifted: after a failed step, and after
    // a read-back that differs from the image.
    SettleBackup(result == RC_OK && ImageMatches());
    if (result == RC_OK) {
        if (const ResultCode r = protection_.Restore(); r != RC_OK) {
            result = Failed(r, r);
        }
    } else {
        // Put back before the pass ends, as far as the link still allows: a panel left without
        // its protection would stay so for good, since the next run would save the lifted pair
        // and have nothing to restore. The pass still fails with its own code.
        protection_.Restore();
    }
    if (result == RC_OK)
        result = Compare();
    LogPutBack();
    host_.Hold().LetGo();

    Send(UM_SET_PROGRESS, 100);
    ShowText();
    return result;
}

// Before anything reaches the panel: a battery that runs out mid-pass leaves it half written.
ResultCode FlashUpdate::CheckPower() {
    const PowerReading power = host_.Hold().ReadPower();
    const std::wstring words = platform::FromNarrow(power.words);
    if (power.verdict == PowerVerdict::kTooLow) {
        Log(L" [Power] : " + words + L": plug the notebook in; nothing was erased.\n");
        text_ = L"[ Power ] : plug the notebook in";
        return RC_LOW_POWER;
    }
    if (power.verdict == PowerVerdict::kUnknown) {
        Log(L" [Power] : " + words + L"; the update goes on.\n");
    }
    return RC_OK;
}

void FlashUpdate::TakeHold() {
    host_.Hold().Take();
    if (const std::string notes = host_.Hold().Notes(); !notes.empty()) {
        Log(L" [Hold] : " + platform::FromNarrow(notes) + L"; the update goes on.\n");
    }
}

// Any failure on the way into rework mode is the update's RC_REWORK_MODE; the step's own code
// goes to the error report. Each step's line follows its call, whatever the outcome.
ResultCode FlashUpdate::Prepare() {
    std::int32_t inMode = 0;
    const ResultCode checked = tcon_.CheckReworkMode(inMode);
    Log(L" Call CheckReworkMode\n");
    if (checked != RC_OK) {
        return Failed(checked, RC_REWORK_MODE);
    }
    if (inMode == 1) {
        return RC_OK;
    }
    Log(L" Call TurnOffSP\n");
    if (const ResultCode r = tcon_.TurnOffSP(
            [this](std::int32_t cyclesLeft) { window_.ShowWaitText(cyclesLeft % 4); });
        r != RC_OK) {
        return Failed(r, RC_REWORK_MODE);
    }
    const ResultCode set = tcon_.SetReworkMode();
    Log(L" Call SetReworkMode\n");
    if (set != RC_OK) {
        return Failed(set, RC_REWORK_MODE);
    }
    const ResultCode marked = tcon_.MarkReworkMode();
    Log(L" Call MarkReworkMode\n");
    if (marked != RC_OK) {
        return Failed(marked, RC_REWORK_MODE);
    }
    return RC_OK;
}

ResultCode FlashUpdate::LiftProtection() {
    if (const ResultCode r = protection_.Read(); r != RC_OK) {
        return Failed(r, r);
    }
    const auto& saved = protection_.Saved();
    Log(platform::FormatW(L" %02X, %02X\n", saved[0], saved[1]));
    if (const ResultCode r = KeepBackup(); r != RC_OK) {
        return r;
    }
    if (const ResultCode r = protection_.Lift(); r != RC_OK) {
        return Failed(r, r);
    }
    return RC_OK;
}

// Before the protection is lifted, so that a journal holds the status registers as first read
// whenever the panel could be left unprotected. A journal that an earlier run left for this panel
// holds them as that run first read them: they are the ones to put back.
ResultCode FlashUpdate::KeepBackup() {
    const std::uint32_t digest =
        Crc32(host_.ImageBuffer(), static_cast<std::size_t>(sectors_) * kSectorSize);
    const std::int32_t r = safeguard_.Keep("zelvo", digest, base_, sectors_, protection_.Saved());
    if (r != RC_OK) {
        Log(L" [Backup] : not kept (" + platform::FromNarrow(safeguard_.Failure()) +
            L"); nothing was erased.\n");
        return r < 0 ? Failed(RC_JOURNAL, RC_JOURNAL) : Failed(r, r);
    }
    if (safeguard_.Resumed()) {
        Log(L" [Backup] : taken from the journal " + platform::FromNarrow(safeguard_.Where()) +
            L" that an earlier run left.\n");
        protection_.OweRestoreOf(safeguard_.Backup().status);
    }
    return RC_OK;
}

bool FlashUpdate::ImageMatches() const {
    return std::memcmp(host_.ImageBuffer(), host_.ReadBackBuffer(),
                       static_cast<std::size_t>(sectors_) * kSectorSize) == 0;
}

void FlashUpdate::SettleBackup(bool passed) {
    if (safeguard_.State() == SafeguardState::kKept) {
        safeguard_.Settle(passed);
    }
}

// One line when the backup was written back, or could not be.
void FlashUpdate::LogPutBack() {
    if (safeguard_.State() == SafeguardState::kLeft) {
        Log(L" [Put back] : failed (" + platform::FromNarrow(safeguard_.Failure()) +
            L"); the backup stays in " + platform::FromNarrow(safeguard_.Where()) +
            L": run tconctl recover.\n");
    } else if (safeguard_.PutBack()) {
        Log(L" [Put back] : the panel holds what it held before, sectors " +
            platform::FromNarrow(SectorRange(safeguard_.Backup())) + L".\n");
    }
}

ResultCode FlashUpdate::Phase(const wchar_t* title, const wchar_t* logTitle,
                              const wchar_t* lineFormat,
                              ResultCode (FlashUpdate::*sectorStep)(std::uint32_t, std::uint32_t)) {
    text_ = title;
    ShowText();
    Log(logTitle);
    for (std::uint32_t i = 0; i < sectors_; ++i) {
        const std::uint32_t address = base_ + i * kSectorSize;
        Log(platform::FormatW(lineFormat, address));
        if (const ResultCode r = (this->*sectorStep)(address, i); r != RC_OK) {
            return Failed(r, r);
        }
        ReportProgress();
        text_ += platform::FormatW(L"%d ", static_cast<int>(i));
        ShowText();
    }
    return RC_OK;
}

ResultCode FlashUpdate::EraseStep(std::uint32_t address, std::uint32_t) {
    return tcon_.EraseSector(address);
}

ResultCode FlashUpdate::WriteStep(std::uint32_t address, std::uint32_t index) {
    return tcon_.ProgramSector(address, host_.ImageBuffer() + index * kSectorSize);
}

ResultCode FlashUpdate::VerifyStep(std::uint32_t address, std::uint32_t index) {
    return tcon_.ReadSector(address, host_.ReadBackBuffer() + index * kSectorSize);
}

ResultCode FlashUpdate::Compare() {
    for (std::uint32_t i = 0; i < sectors_; ++i) {
        const std::uint32_t offset = i * kSectorSize;
        if (std::memcmp(host_.ImageBuffer() + offset, host_.ReadBackBuffer() + offset,
                        kSectorSize) != 0) {
            Log(L" [result] : Failed.\n");
            text_ += L" : Failed";
            return RC_VERIFY;
        }
    }
    Log(L" [result] : Passed.\n");
    text_ += L" : Passed";
    return RC_OK;
}

}  // namespace

ResultCode UpdateFlash(IUpdaterHost* host, ITaskWindow* window) {
    if (host == nullptr || window == nullptr) {
        return RC_NO_WINDOW;
    }
    return FlashUpdate(*host, *window).Run();
}
