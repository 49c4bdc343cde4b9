#pragma once

#include <cstdint>
#include <span>

namespace tcon_sim {

// Where the panel's non-volatile state lives outside the process. Each call returns only once
// the change is in the file, so a process killed right after still leaves the panel as it stood.
// Failures throw.
class PanelBacking {
  public:
    virtual ~PanelBacking() = default;
    virtual void SaveFlash(std::uint32_t offset, std::span<const std::uint8_t> bytes) = 0;
    virtual void SaveStatusRegisters(std::uint8_t status1, std::uint8_t status2) = 0;
    // The TCON's own state that a panel kept powered between programs keeps too: rework mode and
    // whether SP is off. Asked for only of a warm panel.
    virtual void SaveWarmState(bool inRework, bool spOff) = 0;
};

}  // namespace tcon_sim
