#include "flash_rewrite.h"

#include <algorithm>
#include <cstdio>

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

void TellNotes(const std::string& notes) {
    std::size_t from = 0;
    while (from < notes.size()) {
        const std::size_t end = std::min(notes.find('\n', from), notes.size());
        std::fprintf(stderr, "tconctl: %s\n", notes.substr(from, end - from).c_str());
        from = end + 1;
    }
}

ResultCode FlashRewrite::Run() {
    // The backup's read and a put-back take as long as the writes: they show their progress too.
    if (!progress_) {
        progress_ = ShownPassProgress();
    }
    GuardedPass<CTconAccess, TconFlashChip> pass(tcon_, chip_, journal_, &TconctlPassHold(),
                                                 progress_);
    const auto sectors = static_cast<std::uint32_t>(bytes_.size() / kSectorSize);
    PassPlan plan;
    plan.program = options_.program.c_str();
    plan.base = from_;
    plan.sectors = sectors;
    plan.image = bytes_.data();
    plan.imageDigest = Crc32(bytes_.data(), bytes_.size());
    plan.copy = [this](const std::vector<std::uint8_t>& bytes, std::string& error) {
        return KeepCopy(bytes, error);
    };
    plan.statusAfter = options_.statusAfter;
    ResultCode result = RC_OK;
    if (!pass.Begin(plan)) {
        notes_ = pass.Notes();
        switch (pass.Failure()) {
            case PassFailure::kJournal:
                // The dump asked for is the person's file, the journal the tools' own.
                if (pass.Why().starts_with("writing the backup ")) {
                    failure_ = pass.Why();
                    result = RC_FILE;
                } else {
                    failure_ = "keeping a backup of the sectors failed: " + pass.Why();
                    result = RC_JOURNAL;
                }
                break;
            case PassFailure::kPower:
                failure_ = pass.Why();
                result = RC_LOW_POWER;
                break;
            case PassFailure::kReadBack:
                failure_ = pass.Why();
                result = RC_VERIFY;
                break;
            default:
                failure_ = pass.Why();
                result = pass.Code();
                break;
        }
    } else {
        notes_ = pass.Notes();
        result = WriteSectors(pass);
        if (result == RC_OK && options_.verifyAtEnd) {
            result = VerifyAll();
        }
    }
    outcome_ = pass.End(result == RC_OK);
    if (pass.JournalStays()) {
        journalFile_ = pass.JournalFile();
    }
    previousKept_ = pass.PreviousKept();
    previousFile_ = previousKept_ ? pass.PreviousFile() : std::string();
    previousNote_ = pass.PreviousNote();
    switch (outcome_) {
        case PassOutcome::kNotStarted:
        case PassOutcome::kPowerTooLow:
            failure_ += std::string("; ") + pass.NothingErased();
            break;
        case PassOutcome::kPutBack:
            putBack_ = "the panel was put back as it was (" + SectorRange(pass.Backup()) + ")";
            break;
        case PassOutcome::kNotPutBack:
            if (!pass.ProtectionBack()) {
                failure_ +=
                    "; putting the block protection back failed: " + Describe(tcon_.LastFailure()) +
                    "; it stays lifted";
            }
            putBack_ = "the panel could not be put back (" + pass.Why() +
                       "); the backup stays in " + pass.JournalFile() + ": run tconctl recover";
            if (result == RC_OK) {
                result = pass.Code() > 0 ? pass.Code() : RC_VERIFY;
            }
            break;
        case PassOutcome::kVerified:
            if (!pass.ProtectionBack()) {
                failure_ = "putting the block protection back failed: " + pass.Why() +
                           "; it stays lifted, and the journal " + pass.JournalFile() +
                           " (marked verified) makes tconctl recover write it";
                result = pass.Failure() == PassFailure::kReadBack ? RC_VERIFY : pass.Code();
            } else if (pass.JournalStays()) {
                failure_ = pass.Why();
                result = RC_FILE;
            }
            break;
    }
    if (outcome_ == PassOutcome::kPutBack && pass.JournalStays()) {
        putBack_ += "; " + pass.Why();
    }
    return result;
}

std::string FlashRewrite::SkippedWords() const {
    if (skipped_ == 0) {
        return {};
    }
    const auto sectors = static_cast<std::uint32_t>(bytes_.size() / kSectorSize);
    char text[128];
    std::snprintf(text, sizeof text, " (%u of %u sector%s %s equal already and not rewritten)",
                  skipped_, sectors, sectors == 1 ? "" : "s", skipped_ == 1 ? "was" : "were");
    return text;
}

template <class Pass>
ResultCode FlashRewrite::WriteSectors(Pass& pass) {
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
        // The backup has just read it: a sector that holds its bytes already is left unerased,
        // and the final comparison still reads it.
        if (pass.AlreadyHolds(i)) {
            ++skipped_;
            continue;
        }
        pass.Erasing();
        if (const ResultCode r = WriteSector(i * kSectorSize); r != RC_OK) {
            return r;
        }
    }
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
bool FlashRewrite::KeepCopy(const std::vector<std::uint8_t>& bytes, std::string& error) {
    if (options_.backupFile.empty()) {
        return true;
    }
    const platform::WholeFileResult written =
        platform::WriteWholeFile(options_.backupFile, bytes, platform::ExistingFile::kKeep);
    if (!written.written) {
        error = "writing the backup " + options_.backupFile.string() + " failed: " + written.error;
        return false;
    }
    return true;
}
