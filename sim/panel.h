// The panel's TCON as seen through native AUX: its DPCD bytes, the mailbox that carries commands
// to the TCON, and behind it the TCON registers and the SPI flash.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <unordered_map>
#include <vector>

#include "sim/dpcd_map.h"
#include "sim/mailbox_frame.h"
#include "sim/panel_backing.h"
#include "sim/panel_config.h"
#include "sim/spi_flash.h"
#include "sim/tcon_registers.h"

namespace tcon_sim {

// Flash bytes the firmware reads its versions from at power-on.
inline constexpr std::uint32_t kFlashFirmwareVersion = 0xA004;  // high, low
inline constexpr std::uint32_t kFlashConfigVersion = 0x02DA;    // major, minor

class Panel {
  public:
    // Powers the panel on with this flash content; `backing` (may be null) outlives the panel.
    Panel(const PanelConfig& config, std::vector<std::uint8_t> flashImage, PanelBacking* backing);

    // One AUX transaction each; the caller keeps within the DPCD space and the transfer size.
    void Read(std::uint32_t address, std::span<std::uint8_t> out);
    void Write(std::uint32_t address, std::span<const std::uint8_t> data);

    const SpiFlash& Flash() const { return flash_; }
    const TconRegisters& Registers() const { return registers_; }
    std::span<const std::uint8_t, kDataWindowSize> DataWindow() const { return dataWindow_; }

  private:
    std::uint8_t ReadByte(std::uint32_t address);
    void WriteByte(std::uint32_t address, std::uint8_t value);
    void AcceptFrame(std::span<const std::uint8_t, kFrameSize> bytes);
    void Execute(const MailboxFrame& frame);
    void ExecuteFlashCommand(const MailboxFrame& frame);
    std::uint32_t BusyReadsFor(Opcode opcode) const;
    void Persist(FlashRegion region);

    BusyReads busyReads_;
    PanelBacking* backing_;
    SpiFlash flash_;
    TconRegisters registers_;
    std::unordered_map<std::uint32_t, std::uint8_t> dpcd_;
    FrameBytes lastFrame_{};
    std::array<std::uint8_t, kDataWindowSize> dataWindow_{};
    std::uint32_t busyReadsLeft_ = 0;
    bool warm_;
};

}  // namespace tcon_sim
