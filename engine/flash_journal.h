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

    // From the panel's EDID where the runtime reads it: the manufacturer and product codes, the
    // serial number and the week and year of manufacture (bytes 8 to 17), which do tell panels of
    // one model apart. Without it only the sink identification and the untouched flash remain.
    static constexpr std::size_t kEdidIdFrom = 8;
    static constexpr std::size_t kEdidIdSize = 10;

    std::array<std::uint8_t, kSinkIdSize> sinkId{};
    bool edidRead = false;
    std::array<std::uint8_t, kEdidIdSize> edidId{};
    std::uint32_t untouchedFrom = 0;  // the flash outside the pass's sectors that is digested;
    std::uint32_t untouchedTo = 0;    // none when both are 0
    std::uint32_t untouchedDigest = 0;

    bool operator==(const PanelIdentity&) const = default;
    // The same panel as far as both tell: an EDID one run could not read does not make another.
    bool SamePanelAs(const PanelIdentity& other) const {
        return sinkId == other.sinkId && untouchedFrom == other.untouchedFrom &&
               untouchedTo == other.untouchedTo && untouchedDigest == other.untouchedDigest &&
               (!edidRead || !other.edidRead || edidId == other.edidId);
    }
};

// How far a pass had got when its journal was last written. A kept journal's flash may be half
// written and is put back; a verified or put-back one only owes the status registers.
enum class JournalStage {
    kKept,      // before the first erase, and until the pass verified or was put back
    kVerified,  // the pass's bytes are in and verified: never written back over them
    kPutBack,   // the backup is back in every sector
};

struct FlashBackup {
    std::string program;  // "zelvo", "tavik", "tconctl"
    std::uint32_t imageDigest = 0;
    PanelIdentity panel;
    std::uint32_t base = 0;                // the first sector the pass erases
    std::vector<std::uint8_t> bytes;       // whole sectors from base, as read before any erase
    std::array<std::uint8_t, 2> status{};  // the status registers as first read
    JournalStage stage = JournalStage::kKept;
    // The digest of each page the pass writes there, so that a flash in front can be told to be
    // what a cut of this pass can have left (every page the backup's, the pass's, or erased);
    // empty in a journal that holds none, which is then not checked.
    std::vector<std::uint32_t> imagePages;
    // When a previous state was kept, in UTC as ISO 8601; empty in a journal.
    std::string keptAt;

    std::uint32_t Sectors() const;
    bool operator==(const FlashBackup&) const = default;
};

// CRC-32 (IEEE 802.3), the digest of the journal's bytes and of the untouched flash.
std::uint32_t Crc32(const std::uint8_t* bytes, std::size_t length, std::uint32_t crc = 0);

class IFlashJournal {
  public:
    virtual ~IFlashJournal() = default;
    // Keeps `backup` on persistent storage, read back and compared with it, before the first
    // erase; false with `error` saying why, and then nothing may be erased.
    virtual bool Keep(const FlashBackup& backup, std::string& error) = 0;
    // Every journal of this panel's place that can be read, whichever panel it names: a journal
    // over other sectors, or one that a station's other panel left. One that waits and cannot be
    // read (damaged) is an error, with `error` saying why: it may be this panel's last good state.
    virtual std::vector<FlashBackup> AllReadable(std::string& error) = 0;
    // Writes the kept backup again with its new stage, read back and compared; false with
    // `error` saying why.
    virtual bool Mark(const FlashBackup& backup, std::string& error) = 0;
    // Removes the kept backup (all it guards is back); false with `error` saying why.
    virtual bool Drop(const FlashBackup& backup, std::string& error) = 0;
    // Where the journal of `backup` is (or would be), for a person.
    virtual std::string Where(const FlashBackup& backup) const = 0;
    // Where the panels' previous states are kept beside the journals, under the same rules: the
    // backup of a pass that ended verified, kept as the state its panel can be rolled back to, one
    // per panel (Keep replaces one of the same name). None where nothing is kept.
    virtual IFlashJournal* PreviousStates() { return nullptr; }
};
