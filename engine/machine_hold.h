// What keeps the machine itself from ending a pass: its power read before the backup is taken, and
// sleep, shut-down and a blanked panel held off from before the first erase until the pass has
// ended (verified, put back, or its journal kept). The engine asks through this interface only;
// how a system answers (UPower and logind on Linux, the power status and the execution state on
// Windows) is the program's, over `platform/`.
#pragma once

#include <string>

enum class PowerVerdict {
    kEnough,   // on mains power, or a battery at or above the threshold, or charging
    kUnknown,  // no battery, or the power source could not be read: the pass goes on
    kTooLow,   // on battery below the threshold and not charging: nothing may be erased
};

struct PowerReading {
    PowerVerdict verdict = PowerVerdict::kUnknown;
    std::string words;  // for a person: "on battery at 5 %", "no battery", "UPower not reachable"
};

class IMachineHold {
  public:
    virtual ~IMachineHold() = default;
    // Read once, before the backup is read.
    virtual PowerReading ReadPower() = 0;
    // Taken before the first erase and let go once the pass has ended; a hold the system refuses
    // or cannot give (no logind, no system bus) does not stop the pass: Notes() says so.
    virtual void Take() = 0;
    virtual void LetGo() = 0;
    // Lines for the run log or standard error about what could not be held, empty when all was.
    virtual std::string Notes() const = 0;
};
