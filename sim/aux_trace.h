// One line per AUX call, for tests of the tools to compare against:
// "W 040A6 7 0E 00 02 00 00 00 81 ok", "R 00000 0 ok". A call to an output that is not the panel
// names where it went: "R 00000 1 fail adapter 0 output 1"; one over I2C says so, since its address
// is an I2C device's: "R 000A0 1 00 ok i2c".
#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>
#include <span>
#include <string>
#include <utility>

#include "platform/regular_file.h"

namespace tcon_sim {

struct AuxTraceEntry {
    bool write = false;
    std::uint32_t address = 0;
    std::uint32_t size = 0;
    std::span<const std::uint8_t> bytes;  // written, or read back; none for a failed read
    bool ok = false;
    // I2C over AUX: the address is an I2C address, not a DPCD one.
    bool i2c = false;
    // Where the call went, when not to the panel.
    std::optional<std::pair<std::uint32_t, std::uint32_t>> elsewhere;
};

std::string FormatTraceLine(const AuxTraceEntry& entry);

class TraceFile {
  public:
    // Appends to what earlier power-ons left. Throws PanelFileError.
    explicit TraceFile(const std::filesystem::path& path);

    // Flushed at once: the line must be there even if the process dies next.
    void Append(const AuxTraceEntry& entry);
    // A line of the panel's own, such as where a played-back record and the run parted.
    void AppendNote(const std::string& line);

  private:
    platform::RegularFile out_;
};

}  // namespace tcon_sim
