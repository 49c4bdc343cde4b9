// Everything a panel file can set, with the values a panel has when the file does not say.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tcon_sim {

// How many mailbox status reads still show busy after a command of each kind was accepted.
struct BusyReads {
    std::uint32_t registerAccess = 0;
    std::uint32_t flashRead = 1;
    std::uint32_t statusRead = 0;
    std::uint32_t program = 1;
    std::uint32_t statusWrite = 1;
    std::uint32_t erase = 2;
};

struct BuildDate {
    std::uint16_t year = 2023;
    std::uint8_t month = 8;
    std::uint8_t day = 15;
};

// Bits of one flash byte that read 0 whatever is written or erased.
struct StuckBits {
    std::uint32_t address = 0;
    std::uint8_t mask = 0;
};

// Which library call fails on purpose; a count query and a list fill are told apart by the
// caller's count (zero asks for the count).
enum class FailInit { kNone, kInit, kDevices, kDevicesList, kOutputs, kOutputsList };

// What hangs off one output of an adapter, as a notebook shows it to the graphics runtime.
enum class OutputKind {
    kPanel,          // the built-in panel: DisplayPort, attached, active, internal
    kPanelInactive,  // the built-in panel with its picture off
    kExternalDp,     // a DisplayPort monitor, attached and active
    kDetachedDp,     // a DisplayPort port with nothing attached
    kHdmi,           // an HDMI output
};

// A display as AMD's display library lists it on a notebook with AMD graphics.
enum class AmdDisplayKind {
    kPanel,          // the built-in panel: eDP, connected and mapped
    kUnmappedPanel,  // the built-in panel, connected but not mapped to a desktop
    kSecondEdp,      // another eDP display, connected and mapped, with no TCON of ours behind it
    kExternalDp,     // a DisplayPort monitor, connected and mapped
    kHdmi,           // an HDMI monitor, connected and mapped
    kEmptyDp,        // a DisplayPort port with nothing connected, which the library lists too
    // The built-in panel, listed under every index of its GPU but naming the GPU's second adapter
    // index as its own, as a display driven from another index of the same GPU is.
    kPanelSecondIndex,
};

// The panel, wherever the library lists it: what a tool for the panel's TCON may reach.
inline bool IsAmdPanel(AmdDisplayKind kind) {
    return kind == AmdDisplayKind::kPanel || kind == AmdDisplayKind::kPanelSecondIndex;
}

// AMD graphics, through AMD's display library. Absent: the notebook has no AMD GPU, and the
// library finds nothing to start.
struct AmdGraphics {
    // Per GPU, its displays in the library's order.
    std::vector<std::vector<AmdDisplayKind>> gpus{{AmdDisplayKind::kPanel}};
    // The library lists each GPU under this many adapter indexes, and its displays under each.
    std::uint32_t indexesPerGpu = 3;
    bool firmwareUpdateMode = true;  // false: the driver offers no firmware-update mode
    // The panel's low-power features are in use: AUX transactions to it are deferred until the
    // firmware-update mode pauses them.
    bool lowPower = true;
};

inline constexpr std::size_t kSinkIdSize = 12;

struct PanelConfig {
    std::optional<std::string> flashFile;  // relative to the panel file's folder
    std::uint32_t flashSize = 64 * 1024;
    std::uint8_t statusReg1 = 0x00;
    std::uint8_t statusReg2 = 0x00;
    bool reworkMode = false;
    std::uint32_t reworkAckAttempt = 1;  // 0: never acknowledged
    BuildDate buildDate;
    std::uint8_t dpcdRevision = 0x14;
    // DPCD 0x400 to 0x40B: a made-up OUI, "TQ7251", hardware revision 1, firmware 1.0.
    std::array<std::uint8_t, kSinkIdSize> sinkId{0x00, 0x1B, 0x7E, 'T',  'Q',  '7',
                                                 '2',  '5',  '1',  0x01, 0x01, 0x00};
    BusyReads busyReads;
    std::uint32_t spSettleReads = 5;
    // Warm: the notebook stays on between programs, so the TCON keeps its rework mode and SP
    // state (written back to the panel file as they change); cold: each power-on starts over.
    bool warm = false;
    bool spOff = false;  // SP starts switched off, as a warm panel's earlier program left it
    std::uint32_t auxReadLimit = 16;  // bytes a read returns at most, for short-read tests
    std::uint32_t auxLatencyUs = 0;   // how long each AUX call takes, as a real link would
    std::uint32_t failAuxAt = 0;      // 1-based AUX call since power-on; 0: none
    std::uint32_t failAuxCount = 0;   // 0: every call from failAuxAt on
    std::uint32_t powerCutAt = 0;     // 1-based AUX call since power-on that ends the process
    FailInit failInit = FailInit::kNone;
    // Per adapter, its outputs. A panel file may give an adapter as a count of outputs: then the
    // first output of the first adapter is the panel and every other one a port with nothing on.
    // Intel graphics, through Intel's control library; no adapter: the notebook has none.
    std::vector<std::vector<OutputKind>> adapters{{OutputKind::kPanel}};
    std::optional<AmdGraphics> amd;
    bool psr = false;                // Panel Self Refresh on the panel; kept in the panel file
    bool psrSupported = true;        // whether the runtime offers Panel Self Refresh for the panel
    std::vector<std::uint8_t> edid;  // what I2C address 0x50 answers; empty: MakeDefaultEdid()
    // The runtime refuses to switch it off ("off") or on again ("on"), as a driver that has
    // taken the setting over answers; empty: it switches either way.
    std::string psrSwitchFails;
    bool administrator = true;  // false: the runtime refuses AUX writes for want of rights
    std::vector<StuckBits> stuckBits;
    std::optional<std::string> trace;   // relative to the panel file's folder
    std::optional<std::string> replay;  // a record that answers every AUX call; as trace
};

// The panel that answers when no panel file is named: as it leaves the factory, locked.
PanelConfig FactoryPanelConfig();

}  // namespace tcon_sim
