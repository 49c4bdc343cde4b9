#include "machine_power.h"

#include <CLI/CLI.hpp>

#include <cstdio>

#include "commands.h"

IMachineHold& TconctlHold() {
    static MachineHold hold("tconctl");
    return hold;
}

namespace {

// What could not be held is told on stderr as soon as the pass has taken the hold.
class JudgedPowerHold : public JudgedHold {
  public:
    JudgedPowerHold()
        : JudgedHold(TconctlHold(), {PowerVerdict::kEnough, "judged before the panel was opened"}) {
    }
    void Take() override {
        JudgedHold::Take();
        if (const std::string notes = Notes(); !notes.empty()) {
            std::fprintf(stderr, "tconctl: [Hold] %s; going on\n", notes.c_str());
        }
    }
};

}  // namespace

IMachineHold& TconctlPassHold() {
    static JudgedPowerHold hold;
    return hold;
}

ResultCode CheckPower(bool ignorePower, std::string& refusal) {
    const PowerReading power = TconctlHold().ReadPower();
    switch (power.verdict) {
        case PowerVerdict::kEnough:
            return RC_OK;
        case PowerVerdict::kUnknown:
            std::fprintf(stderr, "tconctl: [Power] %s; going on\n", power.words.c_str());
            return RC_OK;
        case PowerVerdict::kTooLow:
            break;
    }
    if (ignorePower) {
        std::fprintf(stderr, "tconctl: [Power] %s; going on, as --ignore-power asks\n",
                     power.words.c_str());
        return RC_OK;
    }
    refusal = "[Power] " + power.words +
              ": plug the notebook in, or run it again with --ignore-power; nothing was written";
    return RC_LOW_POWER;
}

void AddIgnorePowerFlag(CLI::App& command, bool& ignorePower) {
    command.add_flag("--ignore-power", ignorePower,
                     "go on when the notebook runs on a battery below " +
                         std::to_string(kLowestBatteryPercent) + " %");
}
