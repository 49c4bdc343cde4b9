// A backup of what a pass is about to erase, and the journal that keeps it on persistent storage
// until the pass ends with the panel verified. The engine takes the backup and puts it back; where
// and how the journal is stored is the program's (the engine knows nothing of files).
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// What the programs can read that tells panels apart: the sink's identification from the DPCD
// (0x400 to 0x40B), which every panel of one model shares, and a digest of flash that the pass
// does not touch: the configuration region, set for each panel, when the pass leaves it alone,
// else the sector with the firmware version. A configuration update is thus told from another
// panel of the model only by its firmware, and a rework (which rewrites the whole known flash) by
// the sink identification alone.
struct PanelIdentity {
    static constexpr std::uint32_t kSinkIdAddress = 0x400;
    static constexpr std::uint8_t kSinkIdSize = 12;

    std::array<std::uint8_t, kSinkIdSize> sinkId{};
    std::uint32_t untouchedFrom = 0;  // the flash outside the pass's sectors that is digested;
    std::uint32_t untouchedTo = 0;    // none when both are 0
    std::uint32_t untouchedDigest = 0;

    bool operator==(const PanelIdentity&) const = default;
};

struct FlashBackup {
    std::string program;  // "zelvo", "tavik", "tconctl"
    std::uint32_t imageDigest = 0;
    PanelIdentity panel;
    std::uint32_t base = 0;                // the first sector the pass erases
    std::vector<std::uint8_t> bytes;       // whole sectors from base, as read before any erase
    std::array<std::uint8_t, 2> status{};  // the status registers as first read
    // How far the pass got when the journal was last written; a put-back compares every sector
    // anyway and rewrites only those that differ.
    std::string stage = "before the first erase";

    std::uint32_t Sectors() const;
    bool operator==(const FlashBackup&) const = default;
};

// CRC-32 (IEEE 802.3), the digest of the journal's bytes and of the untouched flash.
std::uint32_t Crc32(const std::uint8_t* bytes, std::size_t length, std::uint32_t crc = 0);

class IFlashJournal {
  public:
    virtual ~IFlashJournal() = default;
    // The backup that an earlier run left for the panel named `panel`, if any; a journal that
    // stands there but cannot be read is an error (with `error` saying why), never none.
    virtual std::optional<FlashBackup> Waiting(const PanelIdentity& panel, std::string& error) = 0;
    // Keeps `backup` on persistent storage, read back and compared with it, before the first
    // erase; false with `error` saying why, and then nothing may be erased.
    virtual bool Keep(const FlashBackup& backup, std::string& error) = 0;
    // Removes the kept backup (the panel is verified); false with `error` saying why.
    virtual bool Drop(const PanelIdentity& panel, std::string& error) = 0;
    // Where the journal of `panel` is (or would be), for a person.
    virtual std::string Where(const PanelIdentity& panel) const = 0;
};
