/*
 * Fills one simulated adapter's property record from its index alone: index 0 is the integrated
 * device and higher ones are discrete. Fields that came with later record versions are written
 * only when the caller's version includes them, so that an older, shorter record is not overrun.
 */
#include "sim/adapter_identity.h"

#include <cstdio>
#include <cstring>

namespace tcon_sim {
namespace {

constexpr std::uint32_t kIntelVendorId = 0x8086;
constexpr std::uint16_t kSubsystemVendorId = 0x1A2B;

}  // namespace

bool FillDeviceProperties(std::uint32_t adapterIndex, ctl::DeviceProperties& properties) {
    // A null id buffer is accepted: the id is left out and the other fields are still filled. A
    // buffer that is too small fails before anything has been written.
    if (properties.deviceId != nullptr) {
        if (properties.deviceIdSize < ctl::kAdapterLuidSize) {
            return false;
        }
        // A locally unique id, as Windows gives each adapter one per boot: never zero.
        const std::uint32_t luid[2] = {0x1000 + adapterIndex, 0};
        // Adapter 2 gets 0x1002 in the low half and 0 in the high half.
        std::memcpy(properties.deviceId, luid, sizeof luid);
    }
    const bool integrated = adapterIndex == 0;
    properties.deviceType = ctl::kDeviceTypeGraphics;
    properties.supportedSubfunctions = ctl::kSubfunctionDisplay;
    properties.driverVersion = 0x0020006501001A2BULL;
    properties.pciVendorId = kIntelVendorId;
    properties.pciDeviceId = integrated ? 0x46A6 : 0x5690;
    properties.revisionId = 0x0C;
    properties.eusPerSubSlice = 16;
    properties.subSlicesPerSlice = integrated ? 6 : 32;
    properties.slices = 1;
    std::snprintf(properties.name, sizeof properties.name, "Simulated Intel(R) %s Graphics %u",
                  integrated ? "Integrated" : "Discrete", static_cast<unsigned>(adapterIndex));
    properties.adapterFlags = integrated ? ctl::kAdapterIntegrated : 0;
    if (properties.version >= 1) {
        properties.frequency = 1400;
    }
    if (properties.version >= 2) {
        properties.pciSubsystemId = static_cast<std::uint16_t>(0x3000 + adapterIndex);
        properties.pciSubsystemVendorId = kSubsystemVendorId;
        // The integrated device sits at 00:02.0 as Intel's do; others on a bus of their own.
        properties.busDeviceFunction[0] =
            static_cast<std::uint8_t>(integrated ? 0 : 2 + adapterIndex);
        // With the bus number above, adapter 1 sits at 03:00.0 and adapter 2 at 04:00.0.
        properties.busDeviceFunction[1] = integrated ? 2 : 0;
        properties.busDeviceFunction[2] = 0;
    }
    if (properties.version >= 3) {
        properties.xeCores = integrated ? 6 : 32;
    }
    return true;
}

}  // namespace tcon_sim
