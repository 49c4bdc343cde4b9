// The machine's hold over a pass as every program asks for it: the power source read and judged
// against one threshold, and the machine kept up (no sleep, no shut-down, the display on) from
// before the first erase until the pass has ended.
#pragma once

#include <memory>
#include <string>
#include <utility>

#include "engine/machine_hold.h"
#include "platform/power_source.h"
#include "platform/win_types.h"

namespace platform {
class MachineKeptAwake;
}

// On battery below this charge, and not charging, a pass erases nothing: a battery that runs out
// mid-pass leaves the panel half written. fwupd refuses an update below the same 10 %.
inline constexpr int kLowestBatteryPercent = 10;

// What a person is shown where the system tells what holds a shut-down off.
inline constexpr const char* kShutDownReason =
    "Updating the panel's firmware: do not turn the computer off";

// The verdict on what the system said, with the words for a person.
PowerReading JudgePower(const platform::PowerSource& source);

class MachineHold : public IMachineHold {
  public:
    // `program` names the lock in the system's list of them ("zelvo").
    explicit MachineHold(std::string program);
    ~MachineHold() override;
    MachineHold(const MachineHold&) = delete;
    MachineHold& operator=(const MachineHold&) = delete;

    // The program's window, on which a shut-down block shows its reason; none for a program
    // without one (tconctl), which then has only the hidden window that the hold makes itself.
    void UseWindow(CWnd* window) { window_ = window; }

    PowerReading ReadPower() override;
    void Take() override;
    void LetGo() override;
    std::string Notes() const override { return notes_; }

  private:
    std::string program_;
    CWnd* window_ = nullptr;
    std::unique_ptr<platform::MachineKeptAwake> awake_;
    std::string notes_;
};

// The machine's hold for a pass whose power the program has read and judged already, before
// anything reached the panel: the pass takes and lets go of the machine's hold through it without
// reading the power a second time.
class JudgedHold : public IMachineHold {
  public:
    JudgedHold(IMachineHold& hold, PowerReading reading)
        : hold_(hold), reading_(std::move(reading)) {}

    PowerReading ReadPower() override { return reading_; }
    void Take() override { hold_.Take(); }
    void LetGo() override { hold_.LetGo(); }
    std::string Notes() const override { return hold_.Notes(); }

  private:
    IMachineHold& hold_;
    PowerReading reading_;
};

// A pass's hold as a scope: made (holding nothing) before anything whose undoing must come first,
// taken before the first erase, let go when the scope ends, after every put-back and restore
// that the objects made after it do on their way out.
class HeldForPass {
  public:
    explicit HeldForPass(IMachineHold& hold) : hold_(hold) {}
    ~HeldForPass() { hold_.LetGo(); }
    HeldForPass(const HeldForPass&) = delete;
    HeldForPass& operator=(const HeldForPass&) = delete;

    // What could not be held, as Notes() has it.
    std::string Take() {
        hold_.Take();
        return hold_.Notes();
    }

  private:
    IMachineHold& hold_;
};
