#include "journal/panel_journal.h"

#include <algorithm>
#include <span>

#include "gpuaux/aux_layer.h"
#include "journal/journal_file.h"
#include "platform/regular_file.h"
#include "platform/state_folder.h"
#include "platform/utc_time.h"
#include "platform/whole_file.h"

namespace {

namespace fs = std::filesystem;

// Far more than the twelve sectors of the largest pass take as hex.
constexpr std::uint64_t kMaxJournalBytes = 1 << 20;

}  // namespace

std::optional<FlashBackup> ReadJournalFile(const fs::path& file, std::string& error) {
    platform::RegularFile opened = platform::RegularFile::Open(file, platform::FileAccess::kRead,
                                                               platform::FinalLink::kRefuse);
    if (!opened.IsOpen()) {
        error = opened.Error();
        return std::nullopt;
    }
    const std::optional<std::uint64_t> size = opened.Size();
    if (!size || *size > kMaxJournalBytes) {
        error = file.string() + " is damaged: it is larger than any journal";
        return std::nullopt;
    }
    std::string text(static_cast<std::size_t>(*size), '\0');
    if (!opened.ReadAt(0, std::span(reinterpret_cast<std::uint8_t*>(text.data()), text.size()))) {
        error = "cannot read " + file.string();
        return std::nullopt;
    }
    std::string problem;
    std::optional<FlashBackup> backup = ParseJournal(text, problem);
    if (!backup) {
        error = file.string() + " is " + problem;
    }
    return backup;
}

// Only success is remembered: after a failure the next call asks again. `resolved_` is set last,
// once the fields it vouches for are filled.
bool PanelJournal::Resolve(std::string& error) {
    if (resolved_) {
        return true;
    }
    const std::optional<gpuaux::PanelStatePlace> place = from_ == JournalPlaceFrom::kOpenLayer
                                                             ? gpuaux::StatePlace()
                                                             : gpuaux::StatePlaceOfRuntimeModules();
    if (!place) {
        error = "the control library names no usable place for the panel's journal";
        return false;
    }
    // The folder and lock name stay empty in this case, so the other methods test `inProcess_`
    // before they build a file path.
    if (place->name.empty()) {
        inProcess_ = true;
        resolved_ = true;
        return true;
    }
    const platform::StateFolder folder =
        place->folder ? platform::NamedStateFolder(*place->folder) : platform::MachineStateFolder();
    if (!folder.path) {
        error = folder.error;
        return false;
    }
    folder_ = *folder.path;
    lockName_ = place->name;
    resolved_ = true;
    return true;
}

const char* PanelJournal::Extension() const {
    return kind_ == JournalKind::kJournal ? kJournalExtension : kPreviousStateExtension;
}

IFlashJournal* PanelJournal::PreviousStates() {
    return PreviousStateFiles();
}

PanelJournal* PanelJournal::PreviousStateFiles() {
    if (kind_ != JournalKind::kJournal) {
        return nullptr;
    }
    if (!previous_) {
        previous_ = std::make_unique<PanelJournal>(from_, JournalKind::kPreviousState);
    }
    return previous_.get();
}

fs::path PanelJournal::File(const FlashBackup& backup) const {
    const std::string name = JournalFileName(lockName_, backup, Extension());
    const auto read = readFrom_.find(name);
    return read != readFrom_.end() ? read->second : folder_ / name;
}

std::string PanelJournal::Where(const FlashBackup& backup) const {
    if (inProcess_) {
        return "the program's memory";
    }
    return resolved_ ? File(backup).string() : std::string("the journals' folder");
}

bool PanelJournal::Keep(const FlashBackup& backup, std::string& error) {
    if (kind_ == JournalKind::kPreviousState) {
        // The panel's one previous state: a file of its name holds the same panel's same bytes.
        FlashBackup stamped = backup;
        stamped.keptAt = platform::UtcTimeNow();
        return Write(stamped, platform::ExistingFile::kReplace, error);
    }
    // A name that is taken (a journal would have been found before) is somebody else's: kept.
    return Write(backup, platform::ExistingFile::kKeep, error);
}

// The journal's new stage takes its name in one rename: a cut leaves the old stage or the new.
bool PanelJournal::Mark(const FlashBackup& backup, std::string& error) {
    return Write(backup, platform::ExistingFile::kReplace, error);
}

std::vector<FlashBackup> PanelJournal::AllReadable(std::string& error) {
    std::vector<FlashBackup> readable;
    for (Found& found : AllWaiting(error)) {
        if (found.backup) {
            readable.push_back(std::move(*found.backup));
        } else if (error.empty() && kind_ == JournalKind::kPreviousState) {
            error = found.problem + "; no rollback uses it";
        } else if (error.empty()) {
            // It may be this panel's last good state: no pass starts over it until a person has
            // looked (recover names it, and sets it aside when asked).
            error = found.problem +
                    "; tconctl recover --set-aside moves it out of the way (renamed, not deleted)";
        }
    }
    return readable;
}

bool PanelJournal::Write(const FlashBackup& backup, platform::ExistingFile existing,
                         std::string& error) {
    if (!Resolve(error)) {
        return false;
    }
    if (inProcess_) {
        const auto same = std::find_if(inMemory_.begin(), inMemory_.end(), [&](const auto& kept) {
            return JournalFileName({}, kept) == JournalFileName({}, backup);
        });
        if (same == inMemory_.end()) {
            inMemory_.push_back(backup);
        } else if (existing == platform::ExistingFile::kKeep) {
            error = "a journal of the same name is kept";
            return false;
        } else {
            *same = backup;
        }
        return true;
    }
    const fs::path file = File(backup);
    const std::string text = JournalText(backup);
    const platform::WholeFileResult written = platform::WriteWholeFile(
        file, std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()), existing);
    if (!written.written) {
        error = "the journal was not written: " + written.error;
        return false;
    }
    // A new journal that is not kept safely goes again: the pass it was for never starts, and a
    // journal left behind would ask for the recovery of a pass that erased nothing.
    const auto unkept = [&] {
        std::string ignored;
        if (existing == platform::ExistingFile::kKeep) {
            platform::RemoveFile(file, ignored);
        }
        return false;
    };
    if (!platform::KeepFromOthers(file, error) || !platform::FlushFolder(folder_, error)) {
        error = "the journal may not be kept safely: " + error;
        return unkept();
    }
    std::string problem;
    const std::optional<FlashBackup> read = ReadJournalFile(file, problem);
    if (!read || *read != backup) {
        error = "the journal " + file.string() + " does not read back as written" +
                (problem.empty() ? std::string() : ": " + problem);
        return unkept();
    }
    return true;
}

bool PanelJournal::Drop(const FlashBackup& backup, std::string& error) {
    if (!Resolve(error)) {
        return false;
    }
    if (inProcess_) {
        std::erase_if(inMemory_, [&](const FlashBackup& kept) {
            return JournalFileName({}, kept) == JournalFileName({}, backup);
        });
        return true;
    }
    return platform::RemoveFile(File(backup), error) && platform::FlushFolder(folder_, error);
}

std::optional<fs::path> PanelJournal::Folder(std::string& error) {
    if (!Resolve(error) || inProcess_) {
        return std::nullopt;
    }
    return folder_;
}

std::vector<PanelJournal::Found> PanelJournal::AllWaiting(std::string& error) {
    std::vector<Found> found;
    if (!Resolve(error) || inProcess_) {
        for (const FlashBackup& kept : inProcess_ ? inMemory_ : std::vector<FlashBackup>{}) {
            found.push_back({fs::path(), kept, {}});
        }
        return found;
    }
    std::error_code failed;
    for (const auto& entry : fs::directory_iterator(folder_, failed)) {
        const std::string name = entry.path().filename().string();
        if (name.rfind(lockName_ + "-", 0) != 0 || entry.path().extension() != Extension()) {
            continue;
        }
        Found one{entry.path(), std::nullopt, {}};
        one.backup = ReadJournalFile(entry.path(), one.problem);
        if (one.backup) {
            readFrom_[JournalFileName(lockName_, *one.backup, Extension())] = entry.path();
        }
        found.push_back(std::move(one));
    }
    if (failed) {
        error = "cannot list " + folder_.string() + ": " + failed.message();
    }
    return found;
}
