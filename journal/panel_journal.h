// The journal as the programs keep it: one file per panel in the journals' folder (the machine's,
// or the one that the control library names for its panel), written whole, flushed, renamed into
// place and its folder flushed, then read back and compared before the pass may erase.
#pragma once

#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/flash_journal.h"
#include "platform/whole_file.h"

// Whom the journals' folder is asked of: the open AUX layer, or, for a program that lists the
// journals without opening the panel, the runtimes' modules alone.
enum class JournalPlaceFrom { kOpenLayer, kRuntimeModules };

// The journals of passes, or the previous states that verified passes keep beside them.
enum class JournalKind { kJournal, kPreviousState };

class PanelJournal : public IFlashJournal {
  public:
    explicit PanelJournal(JournalPlaceFrom from = JournalPlaceFrom::kOpenLayer,
                          JournalKind kind = JournalKind::kJournal)
        : from_(from), kind_(kind) {}

    bool Keep(const FlashBackup& backup, std::string& error) override;
    std::vector<FlashBackup> AllReadable(std::string& error) override;
    bool Mark(const FlashBackup& backup, std::string& error) override;
    bool Drop(const FlashBackup& backup, std::string& error) override;
    std::string Where(const FlashBackup& backup) const override;
    // The previous states beside a panel's journals; none beside previous states themselves.
    IFlashJournal* PreviousStates() override;
    PanelJournal* PreviousStateFiles();

    struct Found {
        std::filesystem::path file;
        std::optional<FlashBackup> backup;  // none when the file is not a journal
        std::string problem;
    };
    // Every journal of the open panel's lock that waits in the folder, whichever panel it names:
    // a rework station's one lock serves panel after panel.
    std::vector<Found> AllWaiting(std::string& error);
    // The journals' folder itself, for a report of everything the tools keep there (journals of
    // other locks, files set aside); none with `error` when it cannot be told, and none when the
    // panel lives in this process alone.
    std::optional<std::filesystem::path> Folder(std::string& error);

  private:
    bool Write(const FlashBackup& backup, platform::ExistingFile existing, std::string& error);
    // The folder and the lock's name, asked of the AUX layer once it is open; false with `error`.
    bool Resolve(std::string& error);
    std::filesystem::path File(const FlashBackup& backup) const;

    const char* Extension() const;

    JournalPlaceFrom from_;
    JournalKind kind_;
    std::unique_ptr<PanelJournal> previous_;
    bool resolved_ = false;
    bool inProcess_ = false;  // the panel lives in this process alone: the journal is in memory
    std::filesystem::path folder_;
    std::string lockName_;
    std::vector<FlashBackup> inMemory_;
    // Where each journal listed was read from, by the name it would have: one that an earlier
    // version named otherwise is still marked and removed where it stands.
    std::map<std::string, std::filesystem::path> readFrom_;
};

// Reads the journal file at `file`, never through a link; none with `error` when it is not one.
std::optional<FlashBackup> ReadJournalFile(const std::filesystem::path& file, std::string& error);
