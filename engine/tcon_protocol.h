// The TCON as our two programs speak to it: where its mailbox sits in the DPCD space, the frames
// the mailbox takes, the TCON's registers and items, the block-protection bits of the flash behind
// it and how the images lie in that flash. Every number of the protocol is written here once; the
// values in which the updater and the rework tool deliberately differ stand side by side at the
// end, under the name of the program they belong to.
//
// The simulated panel (sim/) does not include this header and must not: it keeps its own copy of
// these numbers, so that a wrong number here shows up as a panel that does not answer.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

namespace protocol {

// ---- DPCD addresses -------------------------------------------------------------------------

// The DPCD revision byte: the TCON wants one plain DPCD read after an item request before its
// answer register holds the answer.
inline constexpr std::uint32_t kDpcdRevision = 0x00000;
// One 7-byte frame in one AUX write starts a command.
inline constexpr std::uint32_t kCommandWindow = 0x40A6;
inline constexpr std::uint32_t kMailboxStatus = 0x40AD;
// Command data goes in before the frame, answers come out after the TCON has gone idle.
inline constexpr std::uint32_t kDataWindow = 0x40B1;
// The most that one native AUX transfer moves; the data window is reached in pieces of this.
inline constexpr std::uint32_t kAuxChunk = 16;

// The mailbox status bit that means busy, for the mailbox variants that define frames (variant 0
// keeps it in bit 1).
inline constexpr std::uint8_t kMailboxBusy = 0x01;

// ---- Frames ---------------------------------------------------------------------------------

// The TCON's own mailbox opcodes, not SPI flash command bytes. The register opcodes moved up by
// one command between mailbox variants 2 and 3, so 0x0E writes under one and reads under the
// other.
enum class Opcode : std::uint8_t {
    kFlashRead = 0x00,
    kReadStatus1 = 0x01,
    kReadStatus2 = 0x02,
    kPageProgram = 0x04,
    kWriteStatus = 0x05,
    kSectorErase = 0x09,
    kRegisterRead2 = 0x0C,
    kRegisterWrite2 = 0x0E,
    kRegisterRead3 = 0x0E,
    kRegisterWrite3 = 0x10,
};

// The last byte of every frame.
inline constexpr std::uint8_t kFrameEnd = 0x81;

// Opcode, data length less one (9 bits), a 24-bit address most significant byte first, kFrameEnd.
using Frame = std::array<std::uint8_t, 7>;

// dataLength is the number of bytes of the command's data phase; a command with none, or with
// one byte, carries 0 in the length field. Register commands put the register number in the low
// 16 bits of the address.
constexpr Frame MakeFrame(Opcode opcode, std::uint32_t dataLength, std::uint32_t address) {
    const std::uint32_t lengthField = dataLength > 0 ? dataLength - 1 : 0;
    return {static_cast<std::uint8_t>(opcode),
            static_cast<std::uint8_t>((lengthField >> 8) & 0x01),
            static_cast<std::uint8_t>(lengthField & 0xFF),
            static_cast<std::uint8_t>((address >> 16) & 0xFF),
            static_cast<std::uint8_t>((address >> 8) & 0xFF),
            static_cast<std::uint8_t>(address & 0xFF),
            kFrameEnd};
}

// The data phase of a register write: the register number, most significant byte first, then
// the value, in one AUX write.
constexpr std::array<std::uint8_t, 3> RegisterWriteData(std::uint16_t reg, std::uint8_t value) {
    return {static_cast<std::uint8_t>(reg >> 8), static_cast<std::uint8_t>(reg & 0xFF), value};
}

// Frames carry 24-bit flash addresses.
inline constexpr std::uint32_t kFlashAddressLimit = 0x1000000;

// Only mailbox variants 2 and 3 define frames; they differ in the register opcodes alone.
constexpr bool HasFrames(std::int32_t variant) {
    return variant == 2 || variant == 3;
}

constexpr std::optional<Opcode> RegisterReadOpcode(std::int32_t variant) {
    if (variant == 2)
        return Opcode::kRegisterRead2;
    if (variant == 3)
        return Opcode::kRegisterRead3;
    return std::nullopt;
}

constexpr std::optional<Opcode> RegisterWriteOpcode(std::int32_t variant) {
    if (variant == 2)
        return Opcode::kRegisterWrite2;
    if (variant == 3)
        return Opcode::kRegisterWrite3;
    return std::nullopt;
}

// ---- TCON registers and items ---------------------------------------------------------------

// Items are numbered values that the TCON sets or answers through a window of three registers:
// the item number goes into the select register, the item command into the command register, and
// the answer then stands in the answer register.
struct ItemWindow {
    std::uint16_t selectReg;
    std::uint16_t commandReg;
    std::uint16_t answerReg;
};

// The window that the rework-mode items go through, and the one the chip access object knows
// after it opens.
inline constexpr ItemWindow kPrimaryItemWindow{0x0355, 0x0354, 0x0356};
// The second window: the one the variant-3 firmware answers on, and the only one that carries the
// build items.
inline constexpr ItemWindow kSecondaryItemWindow{0x0134, 0x0133, 0x0135};

namespace item {

// Item commands.
inline constexpr std::uint8_t kQuery = 0x01;
inline constexpr std::uint8_t kSet = 0x02;

inline constexpr std::uint8_t kReworkQuery = 0xF5;
inline constexpr std::uint8_t kBuildYearHigh = 0xF6;
inline constexpr std::uint8_t kBuildYearLow = 0xF7;
inline constexpr std::uint8_t kBuildMonth = 0xF8;
inline constexpr std::uint8_t kBuildDay = 0xF9;
inline constexpr std::uint8_t kReworkMark = 0xFB;
inline constexpr std::uint8_t kFirmwareHigh = 0xFC;
inline constexpr std::uint8_t kFirmwareLow = 0xFD;
inline constexpr std::uint8_t kReworkRequest = 0xFF;

// Answers.
inline constexpr std::uint8_t kInReworkMode = 0x55;        // to kReworkQuery
inline constexpr std::uint8_t kReworkAcknowledged = 0xAA;  // to kReworkRequest
// What the answer register is preset to, and an answer taken as none.
inline constexpr std::uint8_t kNoAnswer = 0xFF;

}  // namespace item

// The configuration version, read as two plain registers.
inline constexpr std::uint16_t kConfigVersionMajorReg = 0x02E1;
inline constexpr std::uint16_t kConfigVersionMinorReg = 0x02E2;

// Only the low ten bits of the firmware version items are a version; the rest are flags.
inline constexpr std::uint16_t kFirmwareVersionBits = 0x3FF;
inline constexpr std::uint8_t kFirmwareHighBits = kFirmwareVersionBits >> 8;

// SP: a control register whose off bit (each program's own, see below) turns SP off, and a
// status register that reads settled once SP is off.
inline constexpr std::uint16_t kSpControlReg = 0x03ED;
inline constexpr std::uint16_t kSpStatusReg = 0x32F6;

constexpr bool IsSpSettled(std::uint8_t status) {
    return status == 0x00 || status == 0x3E;
}

// The SP-off wait ends after this many settled readings in a row: the rework tool has long
// trusted it, and the updater adopted it.
inline constexpr std::int32_t kSettledReadsToEnd = 151;

// ---- Mailbox timing shared by both programs -------------------------------------------------

inline constexpr std::uint32_t kPollDelayMs = 5;     // after every mailbox status read
inline constexpr std::int32_t kRegisterPolls = 400;  // status reads after a register access
inline constexpr std::int32_t kErasePolls = 91;      // status reads after a sector erase
// Between an item request and the read of its answer.
inline constexpr std::uint32_t kReworkItemPauseMs = 20;

// ---- The flash --------------------------------------------------------------------------------

namespace flash {

inline constexpr std::uint32_t kPageSize = 256;  // also the size of the mailbox's data window
inline constexpr std::uint32_t kSectorSize = 4096;
// What an erased byte reads as.
inline constexpr std::uint8_t kErasedByte = 0xFF;

// Status register 1: bits 2 to 6 protect the array; lifting the protection keeps the others.
inline constexpr std::uint8_t kBlockProtectionBits = 0x7C;
inline constexpr std::uint8_t kKeptStatusBits = 0x83;

// The configuration image fills the four sectors from 0; the code image follows it.
inline constexpr std::uint32_t kConfigBase = 0x0000;
inline constexpr std::uint32_t kConfigSectors = 4;
inline constexpr std::uint32_t kConfigBytes = kConfigSectors * kSectorSize;
inline constexpr std::uint32_t kCodeBase = 0x4000;
// The most an image holds: the twelve sectors of the code region.
inline constexpr std::uint32_t kMaxImageBytes = 12 * kSectorSize;
// The end of the flash that our programs know: the code region's last sector ends here (0x10000).
// What lies beyond belongs to no image, and a tool that writes the flash stays below it.
inline constexpr std::uint32_t kKnownFlashEnd = kCodeBase + kMaxImageBytes;

// A configuration image begins with this signature.
inline constexpr std::uint8_t kConfigSignature[2] = {0xA5, 0xF0};

// Where the images keep their versions, counted from the image's first byte: the configuration
// version (major, minor) and the firmware version (high, low), which the TCON reports as items.
inline constexpr std::uint32_t kConfigVersionOffset = 0x02DA;
inline constexpr std::uint32_t kCodeVersionOffset = 0x6004;
inline constexpr std::uint32_t kCodeVersionPage = kCodeVersionOffset / kPageSize * kPageSize;
inline constexpr std::uint32_t kCodeVersionSector = kCodeVersionOffset / kSectorSize * kSectorSize;

}  // namespace flash

// ---- Where the updater and the rework tool differ ---------------------------------------------
//
// Each program matches the firmware generation it was written against, and panels in the field
// have been serviced with exactly these values since: neither is a mistake to be corrected towards
// the other.

// How a program turns SP off and waits for it to settle (engine/sp_off_wait.h).
struct SpOffPlan {
    std::uint8_t offBit;    // the bit of kSpControlReg that turns SP off
    std::uint8_t dataByte;  // written into the data window, without a frame, before register reads
    // Whether the read of the control register that opens a step has the data byte before it,
    // as every other read of the wait has.
    bool dataBeforeControlRead;
    // Whether a step looks at the bit in the value it read and writes only while it is clear; the
    // other way writes first and reads the bit back.
    bool checkBeforeWrite;
    std::uint32_t writePauseMs;  // between reading the control register and writing it
    std::uint32_t stepPauseMs;   // after the write and after each data byte; 0 for none
    // Whether settled readings count only once the bit has been seen set.
    bool countOnlyOnceSeen;
    std::int32_t passLimit;  // passes of the wait at the most
};

namespace updater {

inline constexpr std::int32_t kProgramPolls = 3;      // status reads after a page program
inline constexpr std::int32_t kStatusWritePolls = 6;  // after the status-register write
inline constexpr std::int32_t kStatusReadPolls = kRegisterPolls;  // as for a register access
inline constexpr int kReworkAttempts = 6;
inline constexpr std::uint32_t kVersionItemPauseMs = 10;
inline constexpr std::uint8_t kSpOffBit = 0x10;
inline constexpr std::uint8_t kSpDataByte = 0xFF;
inline constexpr std::uint32_t kSpPauseMs = 2;
// TurnOffSP's cycles: after them the update goes on, settled or not.
inline constexpr std::int32_t kSpOffPassLimit = 1800;

inline constexpr SpOffPlan kSpOff{.offBit = kSpOffBit,
                                  .dataByte = kSpDataByte,
                                  .dataBeforeControlRead = false,
                                  .checkBeforeWrite = false,
                                  .writePauseMs = kSpPauseMs,
                                  .stepPauseMs = kSpPauseMs,
                                  .countOnlyOnceSeen = true,
                                  .passLimit = kSpOffPassLimit};

}  // namespace updater

namespace rework {

inline constexpr std::int32_t kProgramPolls = 2;
inline constexpr std::int32_t kStatusWritePolls = 16;
inline constexpr std::int32_t kStatusReadPolls = 16;
inline constexpr int kReworkAttempts = 5;
inline constexpr std::uint32_t kVersionItemPauseMs = 20;
inline constexpr std::uint8_t kSpOffBit = 0x40;
inline constexpr std::uint8_t kSpDataByte = 0x00;
inline constexpr std::uint32_t kSpPauseMs = 10;
// A status that never settles ends the rework as failed after this many passes.
inline constexpr std::int32_t kSpOffPassLimit = 3000;

inline constexpr SpOffPlan kSpOff{.offBit = kSpOffBit,
                                  .dataByte = kSpDataByte,
                                  .dataBeforeControlRead = true,
                                  .checkBeforeWrite = true,
                                  .writePauseMs = kSpPauseMs,
                                  .stepPauseMs = 0,
                                  .countOnlyOnceSeen = false,
                                  .passLimit = kSpOffPassLimit};

}  // namespace rework

}  // namespace protocol
