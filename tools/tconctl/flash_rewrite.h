// Rewrites a range of whole sectors from bytes in memory: a backup kept in the journal first,
// then each sector erased, programmed and read back before the next one is touched, so that a
// failure stops with one sector in doubt and names it, and the backup put back then. `restore`
// and `update` are this with their own bytes.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "engine/flash_journal.h"
#include "engine/tcon_access.h"
#include "engine/tcon_flash_chip.h"
#include "journal/panel_journal.h"

struct RewriteOptions {
    std::string program;               // who the journal says made it
    std::string progressLabel;         // "Restoring"
    std::filesystem::path backupFile;  // also keep the backup here, as a dump; empty for none
    bool verifyAtEnd = false;          // read the whole range again at the end
};

class FlashRewrite {
  public:
    FlashRewrite(CTconAccess& tcon, const std::vector<std::uint8_t>& bytes, std::uint32_t from,
                 RewriteOptions options)
        : tcon_(tcon), bytes_(bytes), from_(from), options_(std::move(options)) {}

    // 0, or the first failure, with Failure() saying what it was.
    ResultCode Run();

    const std::string& Failure() const { return failure_; }
    // Whether every sector holds the file, whatever became of the protection afterwards.
    bool Written() const { return written_; }
    // After a failure: what became of the panel, "the panel was put back as it was (...)" or why
    // it was not; empty when nothing had been kept to put back.
    const std::string& PutBack() const { return putBack_; }
    bool PutBackDone() const { return putBackDone_; }
    // The journal's file, once a backup was kept.
    const std::string& JournalFile() const { return journalFile_; }

  private:
    ResultCode WriteSectors();
    ResultCode VerifyAll();
    ResultCode KeepCopy(const FlashBackup& backup);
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
    std::string putBack_;
    std::string journalFile_;
    bool putBackDone_ = false;
    std::vector<std::uint8_t> readBack_ = std::vector<std::uint8_t>(protocol::flash::kSectorSize);
    std::string failure_;
    bool written_ = false;
};
