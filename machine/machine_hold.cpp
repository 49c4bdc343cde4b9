#include "machine/machine_hold.h"

#include <utility>

#include "platform/machine_awake.h"

namespace {

using Kind = platform::PowerSource::Kind;

std::string Percent(int percent) {
    return std::to_string(percent) + " %";
}

}  // namespace

PowerReading JudgePower(const platform::PowerSource& source) {
    switch (source.kind) {
        case Kind::kMains:
            return {PowerVerdict::kEnough, "on mains power"};
        case Kind::kBattery:
            if (source.percent < 0) {
                return {PowerVerdict::kUnknown,
                        "on battery, its charge not known (" + source.from + ")"};
            }
            if (source.charging) {
                return {PowerVerdict::kEnough,
                        "on battery at " + Percent(source.percent) + ", charging"};
            }
            if (source.percent < kLowestBatteryPercent) {
                return {PowerVerdict::kTooLow, "on battery at " + Percent(source.percent) +
                                                   ", below the " + Percent(kLowestBatteryPercent) +
                                                   " a pass needs"};
            }
            return {PowerVerdict::kEnough, "on battery at " + Percent(source.percent)};
        case Kind::kNoBattery:
            return {PowerVerdict::kUnknown, "no battery (" + source.from + ")"};
        case Kind::kUnreadable:
            break;
    }
    return {PowerVerdict::kUnknown, "the power source could not be read (" + source.problem + ")"};
}

MachineHold::MachineHold(std::string program) : program_(std::move(program)) {}

MachineHold::~MachineHold() = default;

PowerReading MachineHold::ReadPower() {
    return JudgePower(platform::ReadPowerSource());
}

void MachineHold::Take() {
    if (awake_) {
        return;
    }
    awake_ = std::make_unique<platform::MachineKeptAwake>(program_, kShutDownReason, window_);
    notes_ = awake_->Problems();
}

void MachineHold::LetGo() {
    awake_.reset();
}
