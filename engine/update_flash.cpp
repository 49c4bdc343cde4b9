// The flash update task. Every step hands its line to the run log where it happens; the window
// learns of progress through its status text and two messages.
#include <cstring>

#include "engine/guarded_pass.h"
#include "engine/tcon_flash_chip.h"
#include "engine/updater_host.h"
#include "platform/text.h"
#include "platform/wnd.h"

namespace {

using protocol::flash::kSectorSize;
// Longest wait for the window to answer one message. Phase sends two messages for each finished
// sector, so a window that does not respond slows a sector by about a second at worst and does not
// stall the update.
constexpr UINT kMessageTimeoutMs = 500;

// The flash's status registers as the update uses them: each write and read has its line in the
// run log before it is made.
class LoggedStatusRegisters {
  public:
    // The registers keep a reference to the host, which must outlive them; Tcon() is asked for
    // afresh on each call.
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

// One object carries one update: the counters, the status text and the guarded pass start fresh
// with it and are not reset, so Run is meant to be called once. Members initialise in declaration
// order, and later ones use earlier ones: tcon_ needs host_, and pass_ needs statusRegisters_ and
// chip_. Reordering them would hand out references to members not yet built.
class FlashUpdate {
  public:
    FlashUpdate(IUpdaterHost& host, ITaskWindow& window) : host_(host), window_(window) {}

    ResultCode Run();

  private:
    ResultCode CheckPower();
    void TellHold();
    ResultCode Prepare();
    ResultCode BeginPass();
    ResultCode EndPass(ResultCode result);
    bool ImageMatches() const;
    ResultCode Phase(const wchar_t* title, const wchar_t* logTitle, const wchar_t* lineFormat,
                     ResultCode (FlashUpdate::*sectorStep)(std::uint32_t, std::uint32_t));
    ResultCode EraseStep(std::uint32_t address, std::uint32_t index);
    ResultCode WriteStep(std::uint32_t address, std::uint32_t index);
    ResultCode VerifyStep(std::uint32_t address, std::uint32_t index);
    ResultCode Compare();

    // Neither the answer nor a timeout is looked at: the update's result does not depend on
    // whether the window took the message.
    void Send(UINT message, WPARAM wParam) {
        DWORD_PTR ignored = 0;
        SendMessageTimeoutW(window_.WindowHandle(), message, wParam, 0, SMTO_NORMAL,
                            kMessageTimeoutMs, &ignored);
    }
    // The text is handed over before the message goes out, so the window finds the new text when
    // it handles UM_SHOW_STATUS.
    void ShowText() {
        window_.SetStatusText(text_);
        Send(UM_SHOW_STATUS, 0);
    }
    // Called after a sector step succeeds. With 16 sectors total_ is 48: the first call sends 2
    // (2.08 cut to a whole number), and the 48th sends 100. The division is sound because this
    // runs inside the sector loop, where total_ cannot be zero.
    void ReportProgress() {
        const float percent = static_cast<float>(step_) * 100.0f / static_cast<float>(total_);
        Send(UM_SET_PROGRESS, static_cast<WPARAM>(static_cast<std::int32_t>(percent)));
        ++step_;
    }
    // Reports one code and returns another, so a caller can put the precise cause in the report
    // and give its own caller a broader result, as Prepare does.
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
    // Starts at 1 since it numbers the step being reported, not the steps already reported; the
    // last of the three phases therefore ends on 100 percent.
    std::int32_t step_ = 1;
    std::int32_t total_ = 0;
    std::wstring text_;
    LoggedStatusRegisters statusRegisters_{host_};
    TconFlashChip chip_{tcon_};
    GuardedPass<LoggedStatusRegisters, TconFlashChip> pass_{statusRegisters_, chip_,
                                                            host_.Journal(), &host_.Hold()};
};

// Each stage runs only while the result is still RC_OK, so the first failure skips the rest.
// EndPass is outside that chain: it runs on every path, even after a failed power check, and hands
// a failed result back unchanged.
ResultCode FlashUpdate::Run() {
    // Any kind other than vec_cfg is handled as a code image. A config image has a fixed sector
    // count, while a code image takes its count from the host.
    const bool config = host_.ImageKind() == vec_cfg;
    base_ = config ? protocol::flash::kConfigBase : protocol::flash::kCodeBase;
    sectors_ = config ? protocol::flash::kConfigSectors : host_.SectorCount();
    // Erase, write and verify each visit every sector once, hence three steps for each.
    total_ = static_cast<std::int32_t>(3 * sectors_);

    ResultCode result = CheckPower();
    if (result == RC_OK)
        result = Prepare();
    if (result == RC_OK)
        result = BeginPass();
    if (result == RC_OK) {
        TellHold();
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
    result = EndPass(result);
    if (result == RC_OK)
        result = Compare();

    // Sent after a failure too, so a full bar means that the task has ended; the text shown next
    // tells how.
    Send(UM_SET_PROGRESS, 100);
    ShowText();
    return result;
}

// Before anything reaches the panel: a battery that runs out mid-pass leaves it half written.
ResultCode FlashUpdate::CheckPower() {
    const PowerReading& power = pass_.CheckPower();
    const std::wstring words = platform::FromNarrow(power.words);
    if (power.verdict == PowerVerdict::kTooLow) {
        Log(L" [Power] : " + words + L": plug the notebook in; nothing was erased.\n");
        text_ = L"[ Power ] : plug the notebook in";
        return RC_LOW_POWER;
    }
    // An unknown power state does not block the update, it is just logged; a reading that is too
    // low does block it.
    if (power.verdict == PowerVerdict::kUnknown) {
        Log(L" [Power] : " + words + L"; the update goes on.\n");
    }
    return RC_OK;
}

// The pass has taken the hold before its first erase; what could not be held is told once.
void FlashUpdate::TellHold() {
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
    // The panel is already in rework mode, so the three calls that lead there are skipped.
    if (inMode == 1) {
        return RC_OK;
    }
    // Unlike the other steps, this one is logged before its call, which reports back through the
    // callback while it waits.
    Log(L" Call TurnOffSP\n");
    // The remainder picks one of four wait texts in turn: 7, 6, 5, 4 cycles left give 3, 2, 1, 0,
    // and then 3 again.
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

// The pass's guards: the status registers read (their line follows them), a journal of this
// panel that an earlier run left dealt with, the backup kept, the protection lifted and read back.
ResultCode FlashUpdate::BeginPass() {
    PassPlan plan;
    plan.program = "zelvo";
    plan.base = base_;
    plan.sectors = sectors_;
    plan.image = host_.ImageBuffer();
    // The digest covers exactly the sectors this pass writes, so the image buffer must hold at
    // least that many bytes.
    plan.imageDigest = Crc32(host_.ImageBuffer(), static_cast<std::size_t>(sectors_) * kSectorSize);
    plan.firstRead = [this](const std::array<std::uint8_t, 2>& saved) {
        Log(platform::FormatW(L" %02X, %02X\n", saved[0], saved[1]));
    };
    const bool begun = pass_.Begin(plan);
    // Logged whether or not the pass began, since the notes can matter in both cases.
    if (!pass_.Notes().empty()) {
        Log(L" [Journal] : " + platform::FromNarrow(pass_.Notes()) + L".\n");
    }
    if (begun) {
        return RC_OK;
    }
    const std::wstring why = platform::FromNarrow(pass_.Why());
    const std::wstring nothing = platform::FromNarrow(pass_.NothingErased());
    // The first three failures map to fixed result codes; the default returns the code the pass
    // itself carries.
    switch (pass_.Failure()) {
        case PassFailure::kJournal:
            Log(L" [Backup] : not kept (" + why + L"); " + nothing + L".\n");
            return Failed(RC_JOURNAL, RC_JOURNAL);
        case PassFailure::kPower:
            Log(L" [Power] : " + why + L"; nothing was erased.\n");
            return Failed(RC_LOW_POWER, RC_LOW_POWER);
        case PassFailure::kReadBack:
            Log(L" [Protection] : " + why + L"; " + nothing + L".\n");
            return Failed(RC_VERIFY, RC_VERIFY);
        default:
            if (pass_.Outcome() == PassOutcome::kNotPutBack) {
                Log(L" [Put back] : failed (" + why + L"): run tconctl recover.\n");
            } else if (!pass_.Why().starts_with("reading the flash status registers")) {
                // The condition above matches the opening words of Why(). If that wording changes
                // where it is produced, a failed register read would be logged here as a backup
                // that was not kept.
                Log(L" [Backup] : not kept (" + why + L"); " + nothing + L".\n");
            }
            return Failed(pass_.Code(), pass_.Code());
    }
}

// Meaningful only once the verify phase has filled the read-back buffer for every sector; EndPass
// checks the result first for that reason.
bool FlashUpdate::ImageMatches() const {
    return std::memcmp(host_.ImageBuffer(), host_.ReadBackBuffer(),
                       static_cast<std::size_t>(sectors_) * kSectorSize) == 0;
}

// The pass ends verified, or is put back after a failed step or a read-back that differs from the
// image; its journal goes only once the status registers are back. A failed pass keeps its own
// code; a verified one fails with the protection's, or the journal's that would not go.
ResultCode FlashUpdate::EndPass(ResultCode result) {
    const PassOutcome outcome = pass_.End(result == RC_OK && ImageMatches());
    const std::wstring why = platform::FromNarrow(pass_.Why());
    const std::wstring file = platform::FromNarrow(pass_.JournalFile());
    if (outcome == PassOutcome::kNotPutBack) {
        Log(L" [Put back] : failed (" + why + L"); the backup stays in " + file +
            L": run tconctl recover.\n");
    } else if (outcome == PassOutcome::kPutBack) {
        Log(L" [Put back] : the panel holds what it held before, sectors " +
            platform::FromNarrow(SectorRange(pass_.Backup())) + L".\n");
    }
    if (outcome == PassOutcome::kPutBack && pass_.JournalStays()) {
        Log(L" [Journal] : " + why + L".\n");
    }
    // When all phases succeeded but the bytes differ, result is still RC_OK here. Run then goes on
    // to Compare, which finds the difference in the two buffers and turns it into RC_VERIFY.
    if (result != RC_OK || outcome != PassOutcome::kVerified) {
        return result;
    }
    // Told, and not a failure: the panel holds the image, verified.
    if (!pass_.PreviousNote().empty()) {
        Log(L" [Previous state] : " + platform::FromNarrow(pass_.PreviousNote()) + L".\n");
    }
    if (!pass_.ProtectionBack()) {
        Log(L" [Protection] : " + why + L".\n");
        // A read-back showing other bits than were written is a verify failure; otherwise the
        // pass's own code tells what went wrong.
        const ResultCode code =
            pass_.Failure() == PassFailure::kReadBack ? RC_VERIFY : pass_.Code();
        return Failed(code, code);
    }
    if (pass_.JournalStays()) {
        Log(L" [Journal] : " + why + L".\n");
        return Failed(RC_FILE, RC_FILE);
    }
    return RC_OK;
}

// The loop shared by the three phases; sectorStep is the part that differs. The address is logged
// before the step, so the last address in the log is the sector that failed. The first failure is
// reported and ends the phase, leaving that sector's index out of the status text.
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
        // The text grows as sectors finish: after three erases it reads "[ Erase ] : 0 1 2 ".
        text_ += platform::FormatW(L"%d ", static_cast<int>(i));
        ShowText();
    }
    return RC_OK;
}

// Erasing goes through pass_, whereas writing and reading call tcon_ directly. Calling tcon_ here
// would take the erase out of the pass's hands.
ResultCode FlashUpdate::EraseStep(std::uint32_t address, std::uint32_t) {
    return pass_.EraseSector(address);
}

// The address is a place in the flash, while the index counts from the start of the image, so
// base_ plays no part in the buffer offset.
ResultCode FlashUpdate::WriteStep(std::uint32_t address, std::uint32_t index) {
    return tcon_.ProgramSector(address, host_.ImageBuffer() + index * kSectorSize);
}

// Only reads. Differing bytes do not stop the phase; they are found afterwards by ImageMatches and
// Compare.
ResultCode FlashUpdate::VerifyStep(std::uint32_t address, std::uint32_t index) {
    return tcon_.ReadSector(address, host_.ReadBackBuffer() + index * kSectorSize);
}

// Gives the final verdict from the two buffers without reading the flash again, and stops at the
// first sector that differs. The verdict is added to the verify phase's text, which Run then
// shows.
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
    // Checked here because FlashUpdate takes references and calls the host while its members are
    // being built.
    if (host == nullptr || window == nullptr) {
        return RC_NO_WINDOW;
    }
    return FlashUpdate(*host, *window).Run();
}
