// What a panel answers to I2C over AUX: the EDID at I2C address 0x50 and nothing else. DisplayPort
// carries the DDC bus of its sink over the AUX channel, and an eDP panel's EDID EEPROM sits on it
// as on any monitor's (VESA E-DDC); its word address is set by a write and moves on with each
// byte read.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace tcon_sim {

// The runtime takes the I2C address in its 8-bit form, the 7-bit address shifted left, as its
// public I2C-over-AUX sample addresses the EDID (0xA0); the lowest bit, read or write, is ignored.
inline constexpr std::uint32_t kI2cAddressLimit = 0x100;
inline constexpr std::uint8_t kEdidI2cAddress = 0x50;

// A 128-byte EDID 1.4 of an eDP panel: 1920x1080 at 60 Hz, 344 x 194 mm, manufacturer "SIM".
std::vector<std::uint8_t> MakeDefaultEdid();

class EdidSink {
  public:
    explicit EdidSink(std::vector<std::uint8_t> edid) : edid_(std::move(edid)) {}

    // False when no device acknowledges the address. A write sets the word address from its first
    // byte; the EEPROM of a panel is write-protected, so any further byte changes nothing.
    bool Write(std::uint32_t address, std::span<const std::uint8_t> bytes);
    // Bytes past the end of the EDID read 0xFF, as an erased EEPROM's; the word address wraps
    // at 256.
    bool Read(std::uint32_t address, std::span<std::uint8_t> out);

  private:
    static bool Acknowledges(std::uint32_t address) {
        return address < kI2cAddressLimit && (address >> 1) == kEdidI2cAddress;
    }

    std::vector<std::uint8_t> edid_;
    std::uint8_t wordAddress_ = 0;
};

}  // namespace tcon_sim
