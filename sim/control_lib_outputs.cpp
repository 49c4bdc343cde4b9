// The entry points that describe adapters and outputs and keep the panel's one setting, Panel
// Self Refresh: what a caller asks before it sends any AUX transaction.
#include <algorithm>
#include <exception>

#include "sim/adapter_identity.h"
#include "sim/control_lib_session.h"
#include "sim/sim_result.h"

namespace tcon_sim {
namespace {

// What one kind of output reports about itself. GetDisplayProperties and GetEncoderProperties both
// take their answers from here, so the two can't disagree about the same output.
struct OutputLook {
    std::int32_t type;
    std::uint32_t configFlags;
    bool internal;
};

// Attached and active are separate flags: an inactive panel keeps only the first, a detached port
// has neither. Both panel kinds count as internal, whether active or not.
OutputLook LookOf(OutputKind kind) {
    constexpr std::uint32_t kOn = ctl::kConfigAttached | ctl::kConfigActive;
    switch (kind) {
        case OutputKind::kPanel:
            return {ctl::kOutputDisplayPort, kOn, true};
        case OutputKind::kPanelInactive:
            return {ctl::kOutputDisplayPort, ctl::kConfigAttached, true};
        case OutputKind::kExternalDp:
            return {ctl::kOutputDisplayPort, kOn, false};
        case OutputKind::kDetachedDp:
            return {ctl::kOutputDisplayPort, 0, false};
        case OutputKind::kHdmi:
            return {ctl::kOutputHdmi, kOn, false};
    }
    // Reached only by a value outside the enumeration; it yields zeros and not internal. With no
    // default case above, a compiler can still warn when a new kind is left out.
    return {};
}

}  // namespace

// The handle is checked before the record, so a bad handle together with a null record is answered
// with the handle's error.
ctl::Result ControlLibSim::GetDeviceProperties(ctl::AdapterHandle adapter,
                                               ctl::DeviceProperties* properties) noexcept {
    std::lock_guard lock(mutex_);
    const ctl::AdapterObject* found = nullptr;
    if (const ctl::Result checked = callers_.FindAdapter(adapter, &found);
        checked != ctl::kSuccess) {
        return checked;
    }
    if (properties == nullptr) {
        return kCtlErrorInvalidNullPointer;
    }
    // The size must match exactly, a larger record is refused too. It is tested before the version
    // is looked at.
    if (properties->size != ctl::kDevicePropertiesSize) {
        return kCtlErrorInvalidSize;
    }
    // The runtime's sample asks for the newest version and falls back to 0 on this answer.
    if (properties->version > ctl::kDevicePropertiesVersion) {
        return kCtlErrorUnsupportedVersion;
    }
    return FillDeviceProperties(found->index, *properties) ? ctl::kSuccess : kCtlErrorInvalidSize;
}

namespace {

// What the runtime checks of every call that fills or reads a record for an output, in its order.
template <typename Record>
ctl::Result CheckOutputRecord(const RuntimeCallers& callers, ctl::OutputHandle handle,
                              const ctl::OutputObject*& output, const Record* record,
                              std::uint32_t size) {
    // Sets `output` for the caller, who may use it only after success. The null test has to stay
    // ahead of the size test, which reads the record.
    if (const ctl::Result found = callers.FindOutput(handle, &output); found != ctl::kSuccess) {
        return found;
    }
    if (record == nullptr) {
        return kCtlErrorInvalidNullPointer;
    }
    return record->size == size ? ctl::kSuccess : kCtlErrorInvalidSize;
}

}  // namespace

// Writes the type and the flags only; the record's other fields keep what the caller put there.
ctl::Result ControlLibSim::GetDisplayProperties(ctl::OutputHandle output,
                                                ctl::DisplayProperties* properties) noexcept {
    std::lock_guard lock(mutex_);
    const ctl::OutputObject* found = nullptr;
    if (const ctl::Result checked =
            CheckOutputRecord(callers_, output, found, properties, ctl::kDisplayPropertiesSize);
        checked != ctl::kSuccess) {
        return checked;
    }
    const OutputLook look = LookOf(found->kind);
    properties->type = look.type;
    properties->configFlags = look.configFlags;
    return ctl::kSuccess;
}

ctl::Result ControlLibSim::GetEncoderProperties(ctl::OutputHandle output,
                                                ctl::EncoderProperties* properties) noexcept {
    std::lock_guard lock(mutex_);
    const ctl::OutputObject* found = nullptr;
    if (const ctl::Result checked =
            CheckOutputRecord(callers_, output, found, properties, ctl::kEncoderPropertiesSize);
        checked != ctl::kSuccess) {
        return checked;
    }
    const OutputLook look = LookOf(found->kind);
    properties->type = look.type;
    // This flag is what tells the built-in panel from an external DisplayPort output, since both
    // report the same type.
    properties->encoderFlags = look.internal ? ctl::kEncoderInternal : 0;
    return ctl::kSuccess;
}

ctl::Result ControlLibSim::GetPowerCaps(ctl::OutputHandle output, ctl::PowerCaps* caps) noexcept {
    std::lock_guard lock(mutex_);
    const ctl::OutputObject* found = nullptr;
    if (const ctl::Result checked =
            CheckOutputRecord(callers_, output, found, caps, ctl::kPowerCapsSize);
        checked != ctl::kSuccess) {
        return checked;
    }
    if (caps->version > ctl::kPowerCapsPerOutput) {
        return kCtlErrorUnsupportedVersion;
    }
    // Version 0 answers for the whole adapter: what any of its outputs offers.
    bool psr = session_->OffersPsr(found->kind);
    // With PSR supported and an adapter that has a panel and an HDMI output, asking the HDMI
    // output at version 0 reports PSR, while asking it at the per-output version reports no
    // feature. The index must be one of the config's adapters: at() throws otherwise, and an
    // exception leaving this noexcept function ends the process.
    if (caps->version == 0) {
        const auto& kinds = session_->powered.config.adapters.at(found->adapter);
        psr = std::any_of(kinds.begin(), kinds.end(),
                          [this](OutputKind kind) { return session_->OffersPsr(kind); });
    }
    caps->supportedFeatures = psr ? ctl::kPowerFeaturePsr : 0;
    return ctl::kSuccess;
}

// The checks that reading and switching the setting share. It takes no lock itself, so the caller
// must already hold mutex_. The handle comes first for a reason: session_ is null once the last
// caller has closed, and it is used only after the output has been found.
ctl::Result ControlLibSim::CheckPowerSettings(ctl::OutputHandle output,
                                              const ctl::PowerSettings* settings) const {
    const ctl::OutputObject* found = nullptr;
    if (const ctl::Result checked =
            CheckOutputRecord(callers_, output, found, settings, ctl::kPowerSettingsSize);
        checked != ctl::kSuccess) {
        return checked;
    }
    // An exact comparison, not a bit test: PSR combined with any other feature is refused as well.
    if (settings->feature != ctl::kPowerFeaturePsr) {
        return kCtlErrorInvalidPowerFeatureFlag;
    }
    return session_->OffersPsr(found->kind) ? ctl::kSuccess : kCtlErrorUnsupportedFeature;
}

ctl::Result ControlLibSim::GetPowerSetting(ctl::OutputHandle output,
                                           ctl::PowerSettings* settings) noexcept {
    std::lock_guard lock(mutex_);
    if (const ctl::Result checked = CheckPowerSettings(output, settings);
        checked != ctl::kSuccess) {
        return checked;
    }
    // One value serves the whole session, so a caller sees what another caller switched, through
    // whichever panel output it asks.
    settings->enable = session_->psr;
    return ctl::kSuccess;
}

ctl::Result ControlLibSim::SetPowerSetting(ctl::OutputHandle output,
                                           ctl::PowerSettings* settings) noexcept {
    std::lock_guard lock(mutex_);
    if (const ctl::Result checked = CheckPowerSettings(output, settings);
        checked != ctl::kSuccess) {
        return checked;
    }
    // The configured failure covers one direction: with "on", enabling fails and disabling still
    // works. It is tested before anything is stored, so a refused switch leaves both the panel
    // file and the session as they were.
    if (session_->powered.config.psrSwitchFails == (settings->enable ? "on" : "off")) {
        return kCtlErrorKmdCall;
    }
    // The file is saved before the session changes. If saving throws, the session keeps its old
    // value and the caller gets an error; the catch also keeps the exception inside this noexcept
    // function. Without a panel file the switch lasts only as long as the session.
    try {
        if (session_->powered.file) {
            session_->powered.file->SavePsr(settings->enable);
        }
        // Takes effect with the next AUX call: while this is true, RunAux answers the panel's
        // transactions with a defer, so a caller has to switch PSR off before it can reach the
        // panel.
        session_->psr = settings->enable;
        return ctl::kSuccess;
    } catch (const std::exception& error) {
        ReportProblem(error.what());
        return kCtlErrorUnknown;
    }
}

}  // namespace tcon_sim
