#include "linuxaux/control_lib_linux.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <exception>
#include <filesystem>
#include <fstream>
#include <span>
#include <vector>

#include "linuxaux/aux_device_file.h"
#include "linuxaux/panel_choice.h"
#include "runtime_impl/enumerate.h"

// The handles the library hands out point at these; callers never look inside.
struct linuxaux::ctl::ApiObject {};
struct linuxaux::ctl::OutputObject {
    explicit OutputObject(const AuxDevice& device)
        : file(device.devicePath, device.dev), connectorFolder(device.connectorFolder) {}
    AuxDeviceFile file;
    std::filesystem::path connectorFolder;
};
struct linuxaux::ctl::AdapterObject {
    std::vector<std::unique_ptr<linuxaux::ctl::OutputObject>> outputs;
};

namespace linuxaux {
namespace {

// E-DDC reaches 128 segments of two 128-byte blocks.
constexpr std::uint32_t kLargestEdid = 256 * 128;

// The kernel's devices end at the top of the 20-bit DPCD address space.
constexpr std::uint32_t kDpcdAddressLimit = 1u << 20;

bool AuxRecordValid(const ctl::AuxRecord& args) {
    return args.flags == ctl::kAuxNative &&
           (args.operation == ctl::kAuxRead || args.operation == ctl::kAuxWrite) &&
           args.dataSize <= ctl::kAuxMaxData && args.address < kDpcdAddressLimit &&
           args.dataSize <= kDpcdAddressLimit - args.address;
}

// Each card that has an eDP device it could open, with those devices in the order the panel
// choice gives. A panel that is off is never opened: i915 powers it up for each transfer and
// down again between them, later kernels refuse a powered-down panel's channel outright, and a
// TCON that loses power between two mailbox frames is left in an unknown state. A device that is
// off or cannot be opened is left out; the device report says why.
std::vector<std::unique_ptr<ctl::AdapterObject>> OpenPanels(const AuxScan& scan) {
    std::vector<std::unique_ptr<ctl::AdapterObject>> adapters;
    for (const PanelCard& card : ChoosePanelCards(scan.devices)) {
        auto adapter = std::make_unique<ctl::AdapterObject>();
        for (const AuxDevice* device : card.aux) {
            if (!PanelIsLit(*device)) {
                continue;
            }
            auto output = std::make_unique<ctl::OutputObject>(*device);
            if (output->file.IsOpen()) {
                adapter->outputs.push_back(std::move(output));
            }
        }
        if (!adapter->outputs.empty()) {
            adapters.push_back(std::move(adapter));
        }
    }
    return adapters;
}

}  // namespace

// What the kernel's DP AUX devices answer (drm_dp_aux_dev.c, drm_dp_dpcd_access() in
// drm_dp_helper.c, the drivers' transfer functions): ENODEV once the device is unregistered,
// EBUSY for a powered-down panel's channel or a busy one, ETIMEDOUT when the sink never replied,
// EAGAIN from a driver whose sink deferred, ENXIO (i915) for a port with nothing connected, and
// EIO or EPROTO for a NACK, a short reply or a
// failed transaction, after the helper's retries.
namespace {
ctl::Result ResultOfKernelError(int error) {
    switch (error) {
        case ETIMEDOUT:
            return ctl::kErrorAuxTimeout;
        case EAGAIN:
            return ctl::kErrorAuxDefer;
        case EBUSY:
            return ctl::kErrorDeviceUnavailable;
        case ENODEV:
            return ctl::kErrorDeviceLost;
        case ENXIO:
            return ctl::kErrorDisplayNotAttached;
        case EACCES:
        case EPERM:
            return ctl::kErrorInsufficientPermissions;
        default:
            return ctl::kErrorKmdCall;
    }
}
}  // namespace

struct ControlLibLinux::Session {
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

    ctl::ApiObject api;
    std::vector<std::unique_ptr<ctl::AdapterObject>> adapters;
};

ControlLibLinux::ControlLibLinux() = default;
ControlLibLinux::~ControlLibLinux() = default;

ctl::Result ControlLibLinux::Init(ctl::InitRecord* args, ctl::ApiHandle* api) noexcept {
    std::lock_guard lock(mutex_);
    if (args == nullptr || api == nullptr || args->size != ctl::kInitRecordSize) {
        return ctl::kErrorInvalidArgument;
    }
    *api = nullptr;
    session_.reset();
    try {
        auto session = std::make_unique<Session>();
        session->adapters = OpenPanels(ScanAuxDevices());
        args->supportedVersion = ctl::kAppVersion;
        *api = &session->api;
        session_ = std::move(session);
        return ctl::kSuccess;
    } catch (const std::exception&) {
        return ctl::kErrorUnknown;
    }
}

ctl::Result ControlLibLinux::EnumerateDevices(ctl::ApiHandle api, std::uint32_t* count,
                                              ctl::AdapterHandle* adapters) noexcept {
    std::lock_guard lock(mutex_);
    if (!session_ || api != &session_->api) {
        return ctl::kErrorInvalidHandle;
    }
    if (count == nullptr || (*count != 0 && adapters == nullptr)) {
        return ctl::kErrorInvalidArgument;
    }
    runtime_impl::Enumerate(session_->adapters, count, adapters);
    return ctl::kSuccess;
}

ctl::Result ControlLibLinux::EnumerateDisplayOutputs(ctl::AdapterHandle adapter,
                                                     std::uint32_t* count,
                                                     ctl::OutputHandle* outputs) noexcept {
    std::lock_guard lock(mutex_);
    const ctl::AdapterObject* found = session_ ? session_->FindAdapter(adapter) : nullptr;
    if (found == nullptr) {
        return ctl::kErrorInvalidHandle;
    }
    if (count == nullptr || (*count != 0 && outputs == nullptr)) {
        return ctl::kErrorInvalidArgument;
    }
    runtime_impl::Enumerate(found->outputs, count, outputs);
    return ctl::kSuccess;
}

ctl::Result ControlLibLinux::AuxAccess(ctl::OutputHandle output, ctl::AuxRecord* args) noexcept {
    std::lock_guard lock(mutex_);
    const ctl::OutputObject* found = session_ ? session_->FindOutput(output) : nullptr;
    if (found == nullptr) {
        return ctl::kErrorInvalidHandle;
    }
    if (args == nullptr || args->size != ctl::kAuxRecordSize || !AuxRecordValid(*args)) {
        return ctl::kErrorInvalidArgument;
    }
    // The devices reach the connector's own sink only; a branch device behind it is out of reach.
    if (args->branchAddress != 0) {
        return ctl::kErrorUnsupportedFeature;
    }
    const std::span<std::uint8_t> data(args->data, args->dataSize);
    if (args->operation == ctl::kAuxRead) {
        const ssize_t n = found->file.ReadAt(args->address, data);
        if (n < 0) {
            return KernelRefused(static_cast<int>(-n));
        }
        // Fewer bytes than asked: the record tells the caller how many arrived.
        args->dataSize = static_cast<std::uint32_t>(n);
        return ctl::kSuccess;
    }
    // A write that stopped early has no way to say so in the record: it failed.
    const ssize_t n = found->file.WriteAt(args->address, data);
    return n < 0 ? KernelRefused(static_cast<int>(-n)) : ctl::kSuccess;
}

std::uint32_t ControlLibLinux::OutputEdid(ctl::OutputHandle output, std::uint8_t* buffer,
                                          std::uint32_t capacity) noexcept {
    std::lock_guard lock(mutex_);
    const ctl::OutputObject* found = session_ ? session_->FindOutput(output) : nullptr;
    if (found == nullptr) {
        return 0;
    }
    try {
        // The DRM core's attribute holds what the driver last read of the panel, whole blocks;
        // reading it reaches nothing on the link. Empty while the connector has no EDID.
        std::ifstream file(found->connectorFolder / "edid", std::ios::binary);
        std::vector<char> bytes(kLargestEdid + 1);
        file.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        const auto length = static_cast<std::uint32_t>(file.gcount());
        if (length > kLargestEdid) {
            return 0;
        }
        if (buffer != nullptr && length <= capacity) {
            std::memcpy(buffer, bytes.data(), length);
        }
        return length;
    } catch (const std::exception&) {
        return 0;
    }
}

ctl::Result ControlLibLinux::KernelRefused(int error) {
    lastKernelError_ = error;
    return ResultOfKernelError(error);
}

int ControlLibLinux::LastKernelError() const {
    std::lock_guard lock(mutex_);
    return lastKernelError_;
}

ctl::Result ControlLibLinux::GetDisplayProperties(ctl::OutputHandle output,
                                                  ctl::DisplayRecord* args) noexcept {
    std::lock_guard lock(mutex_);
    const ctl::OutputObject* found = session_ ? session_->FindOutput(output) : nullptr;
    if (found == nullptr) {
        return ctl::kErrorInvalidHandle;
    }
    if (args == nullptr || args->size != ctl::kDisplayRecordSize) {
        return ctl::kErrorInvalidArgument;
    }
    const std::uint8_t version = args->version;
    *args = ctl::DisplayRecord{};
    args->size = ctl::kDisplayRecordSize;
    args->version = version;
    args->type = ctl::kOutputDisplayPort;
    args->converterOutput = ctl::kOutputInvalid;
    // Read now, not at the scan: the screen may have been switched off since.
    const ConnectorState connector = ReadConnector(found->connectorFolder);
    // A panel in the self-refresh helper's self refresh reads dpms "Off" and is still lit.
    const bool enabled = connector.enabled == "enabled";
    const bool active = connector.dpms == "On" ||
                        (enabled && connector.dpms == "Off" && SinkSelfRefreshes(found->file));
    args->configFlags =
        (enabled ? ctl::kDisplayAttached : 0u) | (active ? ctl::kDisplayActive : 0u);
    return ctl::kSuccess;
}

ctl::Result ControlLibLinux::GetEncoderProperties(ctl::OutputHandle output,
                                                  ctl::EncoderRecord* args) noexcept {
    std::lock_guard lock(mutex_);
    const ctl::OutputObject* found = session_ ? session_->FindOutput(output) : nullptr;
    if (found == nullptr) {
        return ctl::kErrorInvalidHandle;
    }
    if (args == nullptr || args->size != ctl::kEncoderRecordSize) {
        return ctl::kErrorInvalidArgument;
    }
    const std::uint8_t version = args->version;
    *args = ctl::EncoderRecord{};
    args->size = ctl::kEncoderRecordSize;
    args->version = version;
    // Only eDP connectors are ever listed: the notebook's own panel, on DisplayPort.
    args->type = ctl::kOutputDisplayPort;
    args->configFlags = ctl::kEncoderInternal;
    return ctl::kSuccess;
}

ctl::Result ControlLibLinux::PowerOptimizationSetting(
    ctl::OutputHandle output, const ctl::PowerOptimizationRecord* args) noexcept {
    std::lock_guard lock(mutex_);
    if ((session_ ? session_->FindOutput(output) : nullptr) == nullptr) {
        return ctl::kErrorInvalidHandle;
    }
    if (args == nullptr || args->size != ctl::kPowerOptimizationRecordSize) {
        return ctl::kErrorInvalidArgument;
    }
    // Self refresh belongs to the kernel's driver; only its parameters switch it (see the
    // documentation on Linux notebooks), so no feature can be read or set here.
    return ctl::kErrorInvalidPowerFeature;
}

ctl::Result ControlLibLinux::Close(ctl::ApiHandle api) noexcept {
    std::lock_guard lock(mutex_);
    if (!session_ || api != &session_->api) {
        return ctl::kErrorInvalidHandle;
    }
    session_.reset();
    return ctl::kSuccess;
}

}  // namespace linuxaux
