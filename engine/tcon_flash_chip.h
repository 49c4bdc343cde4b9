// The chip access object as the flash safeguard reaches it.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "gpuaux/aux_layer.h"

#include "engine/tcon_access.h"

class TconFlashChip {
  public:
    explicit TconFlashChip(CTconAccess& tcon) : tcon_(tcon) {}

    ResultCode ReadDpcd(std::uint32_t address, std::uint8_t length, std::uint8_t* buffer) {
        return tcon_.Transfer(0, address, length, buffer);
    }
    ResultCode ReadSector(std::uint32_t address, std::uint8_t* buffer) {
        return tcon_.ReadSector(address, buffer);
    }
    ResultCode EraseSector(std::uint32_t address) { return tcon_.EraseSector(address); }
    ResultCode ProgramSector(std::uint32_t address, const std::uint8_t* data) {
        return tcon_.ProgramSector(address, data);
    }
    std::optional<std::vector<std::uint8_t>> PanelEdid() { return gpuaux::PanelEdid(); }
    std::string Where() const { return Describe(tcon_.LastFailure()); }

  private:
    CTconAccess& tcon_;
};
