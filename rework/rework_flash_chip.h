// The rework tool's own flash operations as the flash safeguard reaches them: sectors made of its
// page operations, and the DPCD read through its chip class.
#pragma once

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "gpuaux/aux_layer.h"

#include "engine/tcon_protocol.h"
#include "rework/tavik_app.h"

// Every flash and DPCD call hands its result code through Note, so a caller that sees a failure
// can ask Where() which step and address it was.
class ReworkFlashChip {
  public:
    explicit ReworkFlashChip(CTavikApp& app) : app_(app) {}

    // Any layer error becomes kTavikDataFailed, so the layer's own code is not kept.
    std::int32_t ReadDpcd(std::uint32_t address, std::uint8_t length, std::uint8_t* buffer) {
        return Note("DPCD read", address,
                    app_.m_chip.NativeAuxCAPI(0, address, length, buffer) == CGPLib::kOk
                        ? kTavikOk
                        : kTavikDataFailed);
    }
    // The buffer must hold a whole sector; after a failure, only the pages before the failing one
    // are known to be filled.
    std::int32_t ReadSector(std::uint32_t address, std::uint8_t* buffer) {
        return EachPage(address, [&](std::uint32_t offset) {
            return Note("page read", address + offset,
                        app_.ReadPage(address + offset, buffer + offset));
        });
    }
    std::int32_t EraseSector(std::uint32_t address) {
        return Note("sector erase", address, app_.EraseSector(address));
    }
    // Does not erase first, and a failing page leaves the earlier ones programmed.
    std::int32_t ProgramSector(std::uint32_t address, const std::uint8_t* data) {
        return EachPage(address, [&](std::uint32_t offset) {
            return Note("page program", address + offset,
                        app_.ProgramPage(address + offset, data + offset));
        });
    }
    std::optional<std::vector<std::uint8_t>> PanelEdid() { return gpuaux::PanelEdid(); }
    std::string Where() const { return where_; }

  private:
    // The step gets only the offset within the sector, since its caller adds the address; the
    // first failure ends the loop.
    template <class PageStep>
    static std::int32_t EachPage(std::uint32_t, PageStep step) {
        for (std::uint32_t offset = 0; offset < protocol::flash::kSectorSize;
             offset += protocol::flash::kPageSize) {
            if (const std::int32_t r = step(offset); r != kTavikOk) {
                return r;
            }
        }
        return kTavikOk;
    }
    // Success leaves the old text standing, so Where() describes the latest failure, not the
    // latest call. An erase at 0x3000 failing with -1 gives "sector erase at 0x003000 failed
    // (-1)".
    std::int32_t Note(const char* what, std::uint32_t address, std::int32_t result) {
        if (result != kTavikOk) {
            char text[64];
            std::snprintf(text, sizeof text, "%s at 0x%06X failed (%d)", what, address,
                          static_cast<int>(result));
            where_ = text;
        }
        return result;
    }

    CTavikApp& app_;
    std::string where_;
};
