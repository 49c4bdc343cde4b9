#include "sim/control_lib_sim.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <limits>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "runtime_impl/enumerate.h"
#include "sim/control_lib_session.h"
#include "sim/dpcd_map.h"
#include "sim/edid_sink.h"
#include "sim/panel_file.h"
#include "sim/panel_file_error.h"
#include "sim/power_on.h"
#include "sim/sim_result.h"

namespace tcon_sim {

namespace {

// A link's latency is a fraction of a millisecond, below what a sleep keeps to; the last stretch
// is waited out by watching the clock.
void WaitUntil(std::chrono::steady_clock::time_point due) {
    constexpr auto kSpin = std::chrono::microseconds(200);
    if (due - std::chrono::steady_clock::now() > kSpin) {
        std::this_thread::sleep_until(due - kSpin);
    }
    while (std::chrono::steady_clock::now() < due) {
    }
}

bool IsI2c(const ctl::AuxRecord& args) {
    return args.flags == ctl::kAuxI2c || args.flags == ctl::kAuxI2cMiddle;
}

// The runtime's checks of a record, in the order it makes them. Where its header leaves a limit
// open (sizes from 17 to its 132-byte buffer, addresses past the 20 bits of DPCD), a transaction
// that DisplayPort cannot carry is refused rather than guessed at; so are flags that combine
// native and I2C transactions.
ctl::Result CheckAuxArgs(const ctl::AuxRecord& args) {
    if (args.flags != ctl::kAuxNative && !IsI2c(args)) {
        return kCtlErrorInvalidAuxAccessFlag;
    }
    if (args.operation != ctl::kAuxRead && args.operation != ctl::kAuxWrite) {
        return kCtlErrorInvalidOperationType;
    }
    if (args.dataSize == 0 || args.dataSize > kMaxAuxTransfer) {
        return kCtlErrorInvalidSize;
    }
    const std::uint32_t limit = IsI2c(args) ? kI2cAddressLimit : kDpcdAddressLimit;
    if (args.address >= limit || (!IsI2c(args) && args.address + args.dataSize > limit)) {
        return kCtlErrorInvalidArgument;
    }
    return ctl::kSuccess;
}

// What the runtime answers for an AUX transaction to an output that is not the panel. The
// simulator has no monitor behind an external port: its transactions time out.
ctl::Result AuxResultElsewhere(OutputKind kind) {
    switch (kind) {
        case OutputKind::kPanel:
            break;
        case OutputKind::kPanelInactive:
            return kCtlErrorDisplayNotActive;
        case OutputKind::kExternalDp:
            return kCtlErrorAuxTimeout;
        case OutputKind::kDetachedDp:
            return kCtlErrorDisplayNotAttached;
        case OutputKind::kHdmi:
            return kCtlErrorUnsupportedFeature;
    }
    return ctl::kSuccess;
}

// A write shows what was offered, a read what came back; a failed read brought nothing.
void TraceCall(TraceFile& trace, const ctl::AuxRecord& args, ctl::Result result,
               const ctl::OutputObject* output) {
    const bool write = args.operation == ctl::kAuxWrite;
    const bool ok = result == ctl::kSuccess;
    const std::uint32_t shown =
        write || ok ? std::min<std::uint32_t>(args.dataSize, ctl::kAuxMaxData) : 0;
    AuxTraceEntry entry{
        write, args.address, args.dataSize, std::span(args.data, shown), ok, IsI2c(args), {}};
    if (output != nullptr && output->kind != OutputKind::kPanel) {
        entry.elsewhere = std::pair(output->adapter, output->position);
    }
    trace.Append(entry);
}

}  // namespace

ControlLibSim::ControlLibSim(PanelLocator locator) : locator_(std::move(locator)) {}

ControlLibSim::~ControlLibSim() = default;

Panel* ControlLibSim::CurrentPanel() {
    return session_ ? session_->powered.panel.get() : nullptr;
}

ctl::Result ControlLibSim::PowerOnLocked() {
    // Power off first, so the previous power-on's files are closed before they are read again.
    session_.reset();
    try {
        auto session = std::make_unique<Session>(PowerOn(locator_()));
        if (session->powered.config.failInit == FailInit::kInit) {
            return kCtlErrorKmdCall;
        }
        FollowReplayKey(*session);
        session_ = std::move(session);
        return ctl::kSuccess;
    } catch (const std::exception& error) {
        ReportProblem(error.what());
        return kCtlErrorDataRead;
    }
}

ctl::Result ControlLibSim::Init(ctl::InitRecord* args, ctl::ApiHandle* api) noexcept {
    std::lock_guard lock(mutex_);
    if (args == nullptr || api == nullptr) {
        return kCtlErrorInvalidNullPointer;
    }
    if (args->size != ctl::kInitRecordSize) {
        return kCtlErrorInvalidSize;
    }
    *api = nullptr;
    // A caller that joins finds the panel as the others left it: only the first one powers on.
    if (callers_.Empty()) {
        if (const ctl::Result powered = PowerOnLocked(); powered != ctl::kSuccess) {
            return powered;
        }
    }
    try {
        *api = callers_.Join(session_->powered.config.adapters);
    } catch (const std::exception& error) {
        ReportProblem(error.what());
        if (callers_.Empty()) {
            session_.reset();
        }
        return kCtlErrorOutOfHostMemory;
    }
    args->supportedVersion = ctl::kAppVersion;
    return ctl::kSuccess;
}

ctl::Result ControlLibSim::EnumerateDevices(ctl::ApiHandle api, std::uint32_t* count,
                                            ctl::AdapterHandle* adapters) noexcept {
    std::lock_guard lock(mutex_);
    const std::vector<std::unique_ptr<ctl::AdapterObject>>* own = nullptr;
    if (const ctl::Result found = callers_.FindApi(api, &own); found != ctl::kSuccess) {
        return found;
    }
    if (count == nullptr || (*count != 0 && adapters == nullptr)) {
        return kCtlErrorInvalidNullPointer;
    }
    const FailInit failing = *count == 0 ? FailInit::kDevices : FailInit::kDevicesList;
    if (session_->powered.config.failInit == failing) {
        return kCtlErrorKmdCall;
    }
    runtime_impl::Enumerate(*own, count, adapters);
    return ctl::kSuccess;
}

ctl::Result ControlLibSim::EnumerateDisplayOutputs(ctl::AdapterHandle adapter, std::uint32_t* count,
                                                   ctl::OutputHandle* outputs) noexcept {
    std::lock_guard lock(mutex_);
    const ctl::AdapterObject* found = nullptr;
    if (const ctl::Result checked = callers_.FindAdapter(adapter, &found);
        checked != ctl::kSuccess) {
        return checked;
    }
    if (count == nullptr || (*count != 0 && outputs == nullptr)) {
        return kCtlErrorInvalidNullPointer;
    }
    const FailInit failing = *count == 0 ? FailInit::kOutputs : FailInit::kOutputsList;
    if (session_->powered.config.failInit == failing) {
        return kCtlErrorKmdCall;
    }
    runtime_impl::Enumerate(found->outputs, count, outputs);
    return ctl::kSuccess;
}

ctl::Result ControlLibSim::AuxAccess(ctl::OutputHandle output, ctl::AuxRecord* args) noexcept {
    const auto started = std::chrono::steady_clock::now();
    std::uint32_t latencyUs = 0;
    const ctl::Result result = AuxAccessLocked(output, args, latencyUs);
    WaitUntil(started + std::chrono::microseconds(latencyUs));
    return result;
}

ctl::Result ControlLibSim::AuxAccessLocked(ctl::OutputHandle output, ctl::AuxRecord* args,
                                           std::uint32_t& latencyUs) noexcept {
    std::lock_guard lock(mutex_);
    if (callers_.Empty()) {
        return kCtlErrorUninitialized;
    }
    Session& session = *session_;
    // A record decides every answer: the panel's own faults and link latency stay out of it.
    latencyUs = replay_ ? 0 : session.powered.config.auxLatencyUs;
    ++session.auxCalls;
    if (!replay_ && session.powered.PowerFailsAt(session.auxCalls)) {
        session.powered.LosePower();
    }
    const ctl::OutputObject* found = nullptr;
    if (const ctl::Result checked = callers_.FindOutput(output, &found); checked != ctl::kSuccess) {
        return checked;
    }
    if (args == nullptr) {
        return kCtlErrorInvalidNullPointer;
    }
    if (args->size != ctl::kAuxRecordSize) {
        return kCtlErrorInvalidSize;
    }
    ctl::Result result = kCtlErrorUnknown;
    try {
        // A record holds native transactions only; the panel's EDID answers for itself.
        result =
            replay_ && !IsI2c(*args) ? ReplayAux(session, *args) : RunAux(session, *found, *args);
        if (session.powered.trace) {
            TraceCall(*session.powered.trace, *args, result, found);
        }
    } catch (const std::exception& error) {
        ReportProblem(error.what());
    }
    return result;
}

ctl::Result ControlLibSim::RunAux(Session& session, const ctl::OutputObject& output,
                                  ctl::AuxRecord& args) {
    if (const ctl::Result checked = CheckAuxArgs(args); checked != ctl::kSuccess) {
        return checked;
    }
    if (output.kind != OutputKind::kPanel) {
        return AuxResultElsewhere(output.kind);
    }
    if (args.operation == ctl::kAuxWrite && !session.powered.config.administrator) {
        return kCtlErrorInsufficientPermissions;
    }
    // A panel in self refresh has its link down; the sink does not answer until it wakes.
    if (session.psr) {
        return kCtlErrorAuxDefer;
    }
    if (!replay_ && session.powered.AuxCallFails(session.auxCalls)) {
        return kCtlErrorAuxTimeout;
    }
    if (IsI2c(args)) {
        const auto bytes = std::span(args.data, args.dataSize);
        const bool acknowledged = args.operation == ctl::kAuxWrite
                                      ? session.edid.Write(args.address, bytes)
                                      : session.edid.Read(args.address, bytes);
        return acknowledged ? ctl::kSuccess : kCtlErrorI2cAuxUnsuccessful;
    }
    if (args.operation == ctl::kAuxWrite) {
        session.powered.panel->Write(args.address, std::span(args.data, args.dataSize));
    } else {
        // A sink may return fewer bytes than asked for; the caller learns how many from dataSize.
        args.dataSize = std::min(args.dataSize, session.powered.config.auxReadLimit);
        session.powered.panel->Read(args.address, std::span(args.data, args.dataSize));
    }
    return ctl::kSuccess;
}

void ControlLibSim::FollowReplayKey(const Session& session) {
    const std::optional<std::string>& named = session.powered.config.replay;
    if (!named) {
        replay_.reset();
        return;
    }
    const std::filesystem::path record = session.powered.file->Resolve(*named);
    if (!replay_ || replay_->File() != record) {
        replay_ = std::make_unique<Replay>(record);
    }
}

ctl::Result ControlLibSim::ReplayAux(Session& session, ctl::AuxRecord& args) {
    if (const ctl::Result checked = CheckAuxArgs(args); checked != ctl::kSuccess) {
        return checked;
    }
    std::string difference;
    const ctl::Result result = replay_->Answer(args, difference);
    if (!difference.empty()) {
        ReportProblem(difference.c_str());
        if (session.powered.trace) {
            session.powered.trace->AppendNote(difference);
        }
    }
    return result;
}

std::uint32_t ControlLibSim::PanelLockName(char* buffer, std::uint32_t capacity) noexcept {
    return tcon_sim::PanelLockName(locator_, buffer, capacity);
}

std::uint32_t ControlLibSim::PanelStateFolder(char* buffer, std::uint32_t capacity) noexcept {
    return tcon_sim::PanelStateFolder(locator_, buffer, capacity);
}

ctl::Result ControlLibSim::Close(ctl::ApiHandle api) noexcept {
    std::lock_guard lock(mutex_);
    if (const ctl::Result left = callers_.Leave(api); left != ctl::kSuccess) {
        return left;
    }
    if (!callers_.Empty()) {
        return kCtlSuccessStillOpenByAnotherCaller;
    }
    session_.reset();
    return ctl::kSuccess;
}

}  // namespace tcon_sim
