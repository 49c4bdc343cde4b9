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

#include "sim/dpcd_map.h"
#include "sim/panel_file.h"
#include "sim/panel_file_error.h"
#include "sim/power_cut.h"
#include "sim/power_on.h"
#include "sim/sim_result.h"

// The handles the library hands out point at these; callers never look inside.
struct tcon_sim::ctl::ApiObject {};
struct tcon_sim::ctl::OutputObject {
    bool reachesPanel = false;
};
struct tcon_sim::ctl::AdapterObject {
    std::vector<std::unique_ptr<tcon_sim::ctl::OutputObject>> outputs;
};

namespace tcon_sim {
namespace {

void Report(const char* what) {
    std::string line = what;
    std::replace(line.begin(), line.end(), '\n', ' ');
    std::fprintf(stderr, "tcon-sim: %s\n", line.c_str());
}

// The first call with a count of zero asks how many there are; then the caller passes room for
// that many. Never more than there is room for, and never more than there are.
template <typename Handle, typename Owned>
void Enumerate(const std::vector<std::unique_ptr<Owned>>& items, std::uint32_t* count,
               Handle* list) {
    if (*count == 0) {
        *count = static_cast<std::uint32_t>(items.size());
        return;
    }
    const std::uint32_t filled = std::min(*count, static_cast<std::uint32_t>(items.size()));
    for (std::uint32_t i = 0; i < filled; ++i) {
        list[i] = items[i].get();
    }
    *count = filled;
}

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

bool AuxArgsReadable(const ctl::AuxRecord* args) {
    return args != nullptr && args->size == ctl::kAuxRecordSize;
}

bool AuxArgsValid(const ctl::AuxRecord& args) {
    return args.flags == ctl::kAuxNative &&
           (args.operation == ctl::kAuxRead || args.operation == ctl::kAuxWrite) &&
           args.dataSize <= kMaxAuxTransfer && args.address < kDpcdAddressLimit &&
           args.address + args.dataSize <= kDpcdAddressLimit;
}

// A write shows what was offered, a read what came back; a failed read brought nothing.
void TraceCall(TraceFile& trace, const ctl::AuxRecord& args, ctl::Result result) {
    const bool write = args.operation == ctl::kAuxWrite;
    const bool ok = result == ctl::kSuccess;
    const std::uint32_t shown =
        write || ok ? std::min<std::uint32_t>(args.dataSize, ctl::kAuxMaxData) : 0;
    trace.Append({write, args.address, args.dataSize, std::span(args.data, shown), ok});
}

}  // namespace

struct ControlLibSim::Session {
    explicit Session(PoweredPanel poweredPanel) : powered(std::move(poweredPanel)) {
        for (const std::uint32_t outputCount : powered.config.adapters) {
            auto adapter = std::make_unique<ctl::AdapterObject>();
            for (std::uint32_t i = 0; i < outputCount; ++i) {
                auto output = std::make_unique<ctl::OutputObject>();
                // The notebook's own panel hangs off the first output of the first adapter;
                // when that adapter has no outputs, no panel is reachable at all.
                output->reachesPanel = adapters.empty() && i == 0;
                adapter->outputs.push_back(std::move(output));
            }
            adapters.push_back(std::move(adapter));
        }
    }

    // Handles are compared, never followed, until found among our own objects.
    ctl::AdapterObject* FindAdapter(ctl::AdapterHandle handle) const {
        for (const auto& adapter : adapters) {
            if (adapter.get() == handle) {
                return adapter.get();
            }
        }
        return nullptr;
    }

    ctl::OutputObject* FindOutput(ctl::OutputHandle handle) const {
        for (const auto& adapter : adapters) {
            for (const auto& output : adapter->outputs) {
                if (output.get() == handle) {
                    return output.get();
                }
            }
        }
        return nullptr;
    }

    // The cut call never reaches the panel: a transaction the power did not outlast is lost.
    bool PowerFailsAt(std::uint64_t call) const {
        return powered.config.powerCutAt != 0 && call == powered.config.powerCutAt;
    }

    bool AuxCallFails(std::uint64_t call) const {
        const std::uint64_t first = powered.config.failAuxAt;
        const std::uint64_t count = powered.config.failAuxCount;
        return first != 0 && call >= first && (count == 0 || call < first + count);
    }

    PoweredPanel powered;
    ctl::ApiObject api;
    std::vector<std::unique_ptr<ctl::AdapterObject>> adapters;
    std::uint64_t auxCalls = 0;
};

std::optional<std::filesystem::path> PanelFileFromEnvironment() {
    const char* value = std::getenv(kPanelFileVariable);
    if (value == nullptr || *value == '\0') {
        return std::nullopt;
    }
    return std::filesystem::path(value);
}

ControlLibSim::ControlLibSim(PanelLocator locator) : locator_(std::move(locator)) {}

ControlLibSim::~ControlLibSim() = default;

Panel* ControlLibSim::CurrentPanel() {
    return session_ ? session_->powered.panel.get() : nullptr;
}

ctl::Result ControlLibSim::Init(ctl::InitRecord* args, ctl::ApiHandle* api) noexcept {
    std::lock_guard lock(mutex_);
    if (args == nullptr || api == nullptr || args->size != ctl::kInitRecordSize) {
        return kSimErrorInvalidArgument;
    }
    *api = nullptr;
    // Power off first, so the previous power-on's files are closed before they are read again.
    session_.reset();
    try {
        auto session = std::make_unique<Session>(PowerOn(locator_()));
        if (session->powered.config.failInit == FailInit::kInit) {
            return kSimErrorGeneric;
        }
        FollowReplayKey(*session);
        args->supportedVersion = ctl::kAppVersion;
        *api = &session->api;
        session_ = std::move(session);
        return ctl::kSuccess;
    } catch (const std::exception& error) {
        Report(error.what());
        return kSimErrorGeneric;
    }
}

ctl::Result ControlLibSim::EnumerateDevices(ctl::ApiHandle api, std::uint32_t* count,
                                            ctl::AdapterHandle* adapters) noexcept {
    std::lock_guard lock(mutex_);
    if (!session_ || api != &session_->api) {
        return kSimErrorInvalidHandle;
    }
    if (count == nullptr || (*count != 0 && adapters == nullptr)) {
        return kSimErrorInvalidArgument;
    }
    const FailInit failing = *count == 0 ? FailInit::kDevices : FailInit::kDevicesList;
    if (session_->powered.config.failInit == failing) {
        return kSimErrorGeneric;
    }
    Enumerate(session_->adapters, count, adapters);
    return ctl::kSuccess;
}

ctl::Result ControlLibSim::EnumerateDisplayOutputs(ctl::AdapterHandle adapter, std::uint32_t* count,
                                                   ctl::OutputHandle* outputs) noexcept {
    std::lock_guard lock(mutex_);
    const ctl::AdapterObject* found = session_ ? session_->FindAdapter(adapter) : nullptr;
    if (found == nullptr) {
        return kSimErrorInvalidHandle;
    }
    if (count == nullptr || (*count != 0 && outputs == nullptr)) {
        return kSimErrorInvalidArgument;
    }
    const FailInit failing = *count == 0 ? FailInit::kOutputs : FailInit::kOutputsList;
    if (session_->powered.config.failInit == failing) {
        return kSimErrorGeneric;
    }
    Enumerate(found->outputs, count, outputs);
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
    if (!session_) {
        return kSimErrorInvalidHandle;
    }
    Session& session = *session_;
    // A record decides every answer: the panel's own faults and link latency stay out of it.
    latencyUs = replay_ ? 0 : session.powered.config.auxLatencyUs;
    ++session.auxCalls;
    if (!replay_ && session.PowerFailsAt(session.auxCalls)) {
        CutPower();
    }
    if (!AuxArgsReadable(args)) {
        return kSimErrorInvalidArgument;
    }
    ctl::Result result = kSimErrorGeneric;
    try {
        result = replay_ ? ReplayAux(session, output, *args) : RunAux(session, output, *args);
        if (session.powered.trace) {
            TraceCall(*session.powered.trace, *args, result);
        }
    } catch (const std::exception& error) {
        Report(error.what());
    }
    return result;
}

ctl::Result ControlLibSim::RunAux(Session& session, ctl::OutputHandle output,
                                  ctl::AuxRecord& args) {
    const ctl::OutputObject* found = session.FindOutput(output);
    if (found == nullptr) {
        return kSimErrorInvalidHandle;
    }
    if (!AuxArgsValid(args)) {
        return kSimErrorInvalidArgument;
    }
    if (session.AuxCallFails(session.auxCalls)) {
        return kSimErrorGeneric;
    }
    if (!found->reachesPanel) {
        return kSimErrorNoPanel;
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

ctl::Result ControlLibSim::ReplayAux(Session& session, ctl::OutputHandle output,
                                     ctl::AuxRecord& args) {
    if (session.FindOutput(output) == nullptr) {
        return kSimErrorInvalidHandle;
    }
    if (!AuxArgsValid(args)) {
        return kSimErrorInvalidArgument;
    }
    std::string difference;
    const ctl::Result result = replay_->Answer(args, difference);
    if (!difference.empty()) {
        Report(difference.c_str());
        if (session.powered.trace) {
            session.powered.trace->AppendNote(difference);
        }
    }
    return result;
}

namespace {

// FNV-1a: a lock name has room for a hash, not for a path or a file's identity.
std::uint64_t Hash(std::span<const std::uint8_t> bytes,
                   std::uint64_t hash = 0xcbf29ce484222325ULL) {
    for (const std::uint8_t byte : bytes) {
        hash = (hash ^ byte) * 0x100000001b3ULL;
    }
    return hash;
}

// What the lock protects is the flash file: two panel files that name one flash, a hard link or a
// bind mount of a panel file, and on Windows another letter case or a short name all lead to the
// same file and so to one lock. A panel file that cannot be read gets a name from its path, and
// its power-on then fails and says why.
std::uint64_t PanelHash(const std::filesystem::path& file) {
    try {
        const PanelFile panel(file);
        const platform::FileIdentity identity = panel.FlashIdentity();
        const std::uint64_t parts[] = {identity.volume, identity.index};
        return Hash(std::span(reinterpret_cast<const std::uint8_t*>(parts), sizeof parts));
    } catch (const PanelFileError&) {
        std::error_code error;
        std::filesystem::path full = std::filesystem::weakly_canonical(file, error);
        if (error) {
            full = std::filesystem::absolute(file).lexically_normal();
        }
        const std::u8string text = full.generic_u8string();
        return Hash(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()),
                    0x84222325cbf29ce4ULL);
    }
}

}  // namespace

std::uint32_t ControlLibSim::PanelLockName(char* buffer, std::uint32_t capacity) noexcept {
    try {
        const std::optional<std::filesystem::path> file = locator_();
        if (!file) {
            return 0;
        }
        char name[40];
        const int length = std::snprintf(name, sizeof name, "tcon-sim-panel-%016llx",
                                         static_cast<unsigned long long>(PanelHash(*file)));
        if (buffer != nullptr && static_cast<std::uint32_t>(length) < capacity) {
            std::memcpy(buffer, name, static_cast<std::size_t>(length) + 1);
        }
        return static_cast<std::uint32_t>(length);
    } catch (const std::exception& error) {
        // No name at all would let every program in; one that cannot be a name lets none in.
        Report(error.what());
        return std::numeric_limits<std::uint32_t>::max();
    }
}

ctl::Result ControlLibSim::Close(ctl::ApiHandle api) noexcept {
    std::lock_guard lock(mutex_);
    if (!session_ || api != &session_->api) {
        return kSimErrorInvalidHandle;
    }
    session_.reset();
    return ctl::kSuccess;
}

}  // namespace tcon_sim
