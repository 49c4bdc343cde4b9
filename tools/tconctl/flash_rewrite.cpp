#include "flash_rewrite.h"

#include <algorithm>
#include <cstdio>

#include "engine/block_protection_lift.h"
#include "engine/flash_safeguard.h"
#include "machine_power.h"
#include "platform/stop_request.h"
#include "platform/whole_file.h"
#include "progress.h"

namespace {

using protocol::flash::kSectorSize;

std::string Hex(std::uint32_t value) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%06X", value);
    return text;
}

// "restoring the sector at 0x005000", from the progress's "Restoring".
std::string SectorWhat(const std::string& label, std::uint32_t address) {
    std::string what = label;
    if (!what.empty()) {
        what[0] = static_cast<char>(what[0] - 'A' + 'a');
    }
    return what + " the sector at " + Hex(address);
}

}  // namespace

ResultCode FlashRewrite::Run() {
    // Let go last, once the protection and any put-back are done.
    HeldForPass held(TconctlHold());
    // The protection goes back on every way out, a failed sector included: a panel left
    // unprotected would take any stray write later on. Only a cut power leaves it lifted, and
    // then the journal holds the pair to put back.
    BlockProtectionLift<CTconAccess> protection(tcon_);
    if (const ResultCode r = protection.Read(); r != RC_OK) {
        return Failed("reading the flash status registers", r);
    }
    // Declared after the protection, so that a put-back owed on an early way out is made while
    // the protection is still lifted.
    FlashSafeguard<TconFlashChip> safeguard(chip_, journal_);
    const auto sectors = static_cast<std::uint32_t>(bytes_.size() / kSectorSize);
    const std::uint32_t digest = Crc32(bytes_.data(), bytes_.size());
    if (const std::int32_t r =
            safeguard.Keep("tconctl", digest, from_, sectors, protection.Saved());
        r != 0) {
        failure_ = "keeping a backup of the sectors to restore failed: " + safeguard.Failure() +
                   "; nothing was erased";
        return r < 0 ? RC_JOURNAL : r;
    }
    journalFile_ = safeguard.Where();
    if (safeguard.Resumed()) {
        protection.OweRestoreOf(safeguard.Backup().status);
    }
    if (const ResultCode r = KeepCopy(safeguard.Backup()); r != RC_OK) {
        return r;
    }
    TakeHold(held);
    ResultCode result = protection.Lift();
    if (result != RC_OK) {
        Failed("lifting the block protection", result);
    } else {
        result = WriteSectors();
    }
    if (result == RC_OK && options_.verifyAtEnd) {
        result = VerifyAll();
        written_ = result == RC_OK;
    }
    if (result != RC_OK) {
        if (safeguard.Settle(false)) {
            putBackDone_ = true;
            putBack_ = "the panel was put back as it was (" + SectorRange(safeguard.Backup()) + ")";
        } else {
            putBack_ = "the panel could not be put back (" + safeguard.Failure() +
                       "); the backup stays in " + safeguard.Where() + ": run tconctl recover";
        }
    } else {
        safeguard.Settle(true);
    }
    if (const ResultCode r = protection.Restore(); r != RC_OK) {
        const std::string restoreFailure =
            "putting the block protection back failed: " + Describe(tcon_.LastFailure()) +
            "; it stays lifted";
        if (result == RC_OK) {
            failure_ = restoreFailure;
            return r;
        }
        failure_ += "; " + restoreFailure;
    }
    return result;
}

ResultCode FlashRewrite::WriteSectors() {
    const auto sectors = static_cast<std::uint32_t>(bytes_.size() / kSectorSize);
    Progress progress(options_.progressLabel, sectors);
    for (std::uint32_t i = 0; i < sectors; ++i) {
        // The system ends the process within seconds (a closed console): too soon to finish, but
        // time enough to put the protection back after the sector in hand.
        if (platform::StopIsForced()) {
            char what[96];
            std::snprintf(what, sizeof what,
                          "stopped before the sector at 0x%06X: the system is ending the program",
                          from_ + i * kSectorSize);
            failure_ = what;
            return RC_CLOSED_EARLY;
        }
        progress.Sector(i, from_ + i * kSectorSize);
        if (const ResultCode r = WriteSector(i * kSectorSize); r != RC_OK) {
            return r;
        }
    }
    written_ = true;
    return RC_OK;
}

ResultCode FlashRewrite::WriteSector(std::uint32_t offset) {
    const std::uint32_t address = from_ + offset;
    const std::uint8_t* data = bytes_.data() + offset;
    if (const ResultCode r = tcon_.EraseSector(address); r != RC_OK) {
        return Failed(SectorWhat(options_.progressLabel, address), r);
    }
    if (const ResultCode r = tcon_.ProgramSector(address, data); r != RC_OK) {
        return Failed(SectorWhat(options_.progressLabel, address), r);
    }
    if (const ResultCode r = tcon_.ReadSector(address, readBack_.data()); r != RC_OK) {
        return Failed(SectorWhat(options_.progressLabel, address), r);
    }
    const auto differs = std::mismatch(readBack_.begin(), readBack_.end(), data);
    if (differs.first != readBack_.end()) {
        const auto at = static_cast<std::uint32_t>(differs.first - readBack_.begin());
        char message[160];
        std::snprintf(message, sizeof message,
                      " failed: the flash reads back 0x%02X at 0x%06X where the file has 0x%02X",
                      *differs.first, address + at, *differs.second);
        failure_ = SectorWhat(options_.progressLabel, address) + message;
        return RC_VERIFY;
    }
    return RC_OK;
}

// The whole written range read again and compared with what was written.
ResultCode FlashRewrite::VerifyAll() {
    Progress progress("Verifying", static_cast<std::uint32_t>(bytes_.size() / kSectorSize));
    for (std::uint32_t offset = 0; offset < bytes_.size(); offset += kSectorSize) {
        const std::uint32_t address = from_ + offset;
        progress.Sector(offset / kSectorSize, address);
        if (const ResultCode r = tcon_.ReadSector(address, readBack_.data()); r != RC_OK) {
            return Failed("verifying the sector at " + Hex(address), r);
        }
        if (!std::equal(readBack_.begin(), readBack_.end(), bytes_.begin() + offset)) {
            failure_ = "verifying the sector at " + Hex(address) + " failed: it differs";
            return RC_VERIFY;
        }
    }
    return RC_OK;
}

// The backup as a file the user can take away, in the form of a dump; none asked for, nothing.
ResultCode FlashRewrite::KeepCopy(const FlashBackup& backup) {
    if (options_.backupFile.empty()) {
        return RC_OK;
    }
    const platform::WholeFileResult written =
        platform::WriteWholeFile(options_.backupFile, backup.bytes, platform::ExistingFile::kKeep);
    if (!written.written) {
        failure_ = "writing the backup " + options_.backupFile.string() +
                   " failed: " + written.error + "; nothing was erased";
        return RC_FILE;
    }
    return RC_OK;
}
