// The SPI NOR flash behind the TCON, as far as the mailbox reaches it. Addresses past the end wrap
// around, as on a part that ignores the address bits it does not have.
#pragma once

#include <cstdint>
#include <span>
#include <unordered_map>
#include <vector>

#include "sim/panel_config.h"

namespace tcon_sim {

// The panel's own numbers, written again here on purpose rather than taken from the tools'
// engine/tcon_protocol.h: a model that shared the tools' constants would agree with a wrong one
// and could never catch it.
inline constexpr std::uint32_t kFlashPageSize = 256;
inline constexpr std::uint32_t kFlashSectorSize = 4096;
// Block-protect bits of status register 1: while any is set the part refuses erase and program.
inline constexpr std::uint8_t kBlockProtectMask = 0x7C;

// Bytes whose stored image changed, for whoever keeps the flash on disk.
struct FlashRegion {
    std::uint32_t offset = 0;
    std::uint32_t length = 0;
};

class SpiFlash {
  public:
    // `bytes.size()` is the part's size, a multiple of the sector size.
    SpiFlash(std::vector<std::uint8_t> bytes, const std::vector<StuckBits>& stuckBits,
             std::uint8_t status1, std::uint8_t status2);

    std::uint32_t Size() const { return static_cast<std::uint32_t>(bytes_.size()); }
    std::uint8_t ByteAt(std::uint32_t address) const { return bytes_[address % Size()]; }
    void Read(std::uint32_t address, std::span<std::uint8_t> out) const;
    std::span<const std::uint8_t> Bytes(FlashRegion region) const;

    // Page program: ANDs `data` into the page holding `address`, wrapping inside that page.
    // Nothing changes (and the region is empty) while the part is protected.
    FlashRegion Program(std::uint32_t address, std::span<const std::uint8_t> data);
    FlashRegion EraseSector(std::uint32_t address);

    std::uint8_t Status1() const { return status1_; }
    std::uint8_t Status2() const { return status2_; }
    void WriteStatus1(std::uint8_t value) { status1_ = value; }
    void WriteStatus2(std::uint8_t value) { status2_ = value; }
    bool IsProtected() const { return (status1_ & kBlockProtectMask) != 0; }

  private:
    void Store(std::uint32_t address, std::uint8_t value);

    std::vector<std::uint8_t> bytes_;
    std::unordered_map<std::uint32_t, std::uint8_t> stuckMasks_;
    std::uint8_t status1_;
    std::uint8_t status2_;
};

}  // namespace tcon_sim
