// Rewrites a range of whole sectors from bytes in memory: a backup kept in the journal first,
// then each sector erased, programmed and read back before the next one is touched, so that a
// failure stops with one sector in doubt and names it, and the backup put back then. `restore`
// and `update` are this with their own bytes.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/flash_journal.h"
#include "engine/guarded_pass.h"
#include "engine/tcon_access.h"
#include "engine/tcon_flash_chip.h"
#include "journal/panel_journal.h"

struct RewriteOptions {
    std::string program;               // who the journal says made it
    std::string progressLabel;         // "Restoring"
    std::filesystem::path backupFile;  // also keep the backup here, as a dump; empty for none
    bool verifyAtEnd = false;          // read the whole range again at the end
    // The status registers a verified pass leaves; none for the pair as first read.
    std::optional<std::array<std::uint8_t, 2>> statusAfter;
};

// The lines about journals that a pass found and dealt with first, on standard error.
void TellNotes(const std::string& notes);

class FlashRewrite {
  public:
    FlashRewrite(CTconAccess& tcon, const std::vector<std::uint8_t>& bytes, std::uint32_t from,
                 RewriteOptions options)
        : tcon_(tcon), bytes_(bytes), from_(from), options_(std::move(options)) {}

    // 0, or the first failure, with Failure() saying what it was.
    ResultCode Run();

    const std::string& Failure() const { return failure_; }
    // What became of the panel: not started, written and verified, put back, not put back.
    PassOutcome Outcome() const { return outcome_; }
    // Whether every sector holds the file, whatever became of the protection afterwards.
    bool Written() const { return outcome_ == PassOutcome::kVerified; }
    // After a failure: what became of the panel, "the panel was put back as it was (...)" or why
    // it was not; empty when nothing had been kept to put back.
    const std::string& PutBack() const { return putBack_; }
    bool PutBackDone() const { return outcome_ == PassOutcome::kPutBack; }
    // The journal's file, when one stays.
    const std::string& JournalFile() const { return journalFile_; }
    // Sectors that held their bytes already and were neither erased nor written.
    std::uint32_t Skipped() const { return skipped_; }
    // " (11 of 12 sectors were equal already and not rewritten)", or empty.
    std::string SkippedWords() const;
    // Lines about journals the pass found and dealt with first; empty when none.
    const std::string& Notes() const { return notes_; }
    // Whether the flash as it was before is kept as the panel's previous state, and where; what
    // kept it from being kept, for a person.
    bool PreviousKept() const { return previousKept_; }
    const std::string& PreviousFile() const { return previousFile_; }
    const std::string& PreviousNote() const { return previousNote_; }
    // Hears the steps that take long outside the sectors' own progress.
    void OnProgress(PassProgress progress) { progress_ = std::move(progress); }

  private:
    ResultCode VerifyAll();
    bool KeepCopy(const std::vector<std::uint8_t>& bytes, std::string& error);
    template <class Pass>
    ResultCode WriteSectors(Pass& pass);
    ResultCode WriteSector(std::uint32_t offset);
    ResultCode Failed(const std::string& what, ResultCode r) {
        failure_ = what + " failed: " + Describe(tcon_.LastFailure());
        return r;
    }

    CTconAccess& tcon_;
    const std::vector<std::uint8_t>& bytes_;
    const std::uint32_t from_;
    const RewriteOptions options_;
    TconFlashChip chip_{tcon_};
    PanelJournal journal_;
    PassProgress progress_;
    PassOutcome outcome_ = PassOutcome::kNotStarted;
    std::uint32_t skipped_ = 0;
    bool previousKept_ = false;
    std::string previousFile_;
    std::string previousNote_;
    std::string putBack_;
    std::string journalFile_;
    std::string notes_;
    std::vector<std::uint8_t> readBack_ = std::vector<std::uint8_t>(protocol::flash::kSectorSize);
    std::string failure_;
};
