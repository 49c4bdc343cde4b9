#include "gpuaux/psr_scope.h"

#include "gpuaux/ctl_result.h"

namespace gpuaux {
namespace {

CtlPowerSettings PsrSettingsRecord() {
    CtlPowerSettings settings{};
    settings.size = sizeof(CtlPowerSettings);
    settings.version = kCtlPowerSettingsPerOutput;
    settings.plan = kCtlPowerPlanBalanced;
    settings.feature = kCtlPowerFeaturePsr;
    settings.powerSource = kCtlPowerSourceDc;
    return settings;
}

// The runtime's answer for an output or a runtime that has no such setting: a fact, not a
// failure, so it is not kept as the runtime's last failure.
bool NotOffered(CtlResult result) {
    return result == kCtlUnsupportedFeature || result == kCtlInvalidPowerFeatureFlag;
}

}  // namespace

PsrOffScope::PsrOffScope(CtlDisplayOutputHandle output, PfnCtlPowerSetting get,
                         PfnCtlPowerSetting set, RuntimeFailureNote note)
    : output_(output), set_(set), note_(note) {
    if (get == nullptr) {
        state_ = LowPowerState::kNotOffered;
        return;
    }
    found_ = PsrSettingsRecord();
    if (const CtlResult result = get(output_, &found_); result != kCtlResultSuccess) {
        if (NotOffered(result)) {
            state_ = LowPowerState::kNotOffered;
            return;
        }
        note_(result, kCtlGetPowerSettingName);
        state_ = LowPowerState::kUnreadable;
        return;
    }
    if (!found_.enable) {
        state_ = LowPowerState::kOff;
        return;
    }
    state_ = LowPowerState::kStillOn;
    if (set_ == nullptr) {
        return;
    }
    CtlPowerSettings off = found_;
    off.size = sizeof(CtlPowerSettings);
    off.enable = false;
    if (const CtlResult result = set_(output_, &off); result != kCtlResultSuccess) {
        if (!NotOffered(result)) {
            note_(result, kCtlSetPowerSettingName);
        }
        return;
    }
    state_ = LowPowerState::kSwitchedOff;
}

PsrOffScope::~PsrOffScope() {
    Restore();
}

bool PsrOffScope::Restore() {
    if (state_ != LowPowerState::kSwitchedOff || restored_) {
        return state_ != LowPowerState::kLeftOff;
    }
    restored_ = true;
    CtlPowerSettings on = found_;
    on.size = sizeof(CtlPowerSettings);
    on.enable = true;
    if (const CtlResult result = set_(output_, &on); result != kCtlResultSuccess) {
        note_(result, kCtlSetPowerSettingName);
        state_ = LowPowerState::kLeftOff;
        return false;
    }
    return true;
}

}  // namespace gpuaux
