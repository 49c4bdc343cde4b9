#include "journal/panel_journal.h"

#include <span>

#include "gpuaux/aux_layer.h"
#include "journal/journal_file.h"
#include "platform/regular_file.h"
#include "platform/state_folder.h"
#include "platform/whole_file.h"

namespace {

namespace fs = std::filesystem;

// Far more than the twelve sectors of the largest pass take as hex.
constexpr std::uint64_t kMaxJournalBytes = 1 << 20;
constexpr const char* kExtension = ".journal";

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

fs::path PanelJournal::File(const PanelIdentity& panel) const {
    return folder_ / JournalFileName(lockName_, panel);
}

std::string PanelJournal::Where(const PanelIdentity& panel) const {
    if (inProcess_) {
        return "the program's memory";
    }
    return resolved_ ? File(panel).string() : std::string("the journals' folder");
}

std::optional<FlashBackup> PanelJournal::Waiting(const PanelIdentity& panel, std::string& error) {
    if (!Resolve(error)) {
        return std::nullopt;
    }
    if (inProcess_) {
        return inMemory_ && inMemory_->panel == panel ? inMemory_ : std::nullopt;
    }
    const fs::path file = File(panel);
    std::error_code failed;
    if (fs::symlink_status(file, failed).type() == fs::file_type::not_found) {
        return std::nullopt;
    }
    std::optional<FlashBackup> backup = ReadJournalFile(file, error);
    if (backup && backup->panel != panel) {
        // Two panels whose identities share a digest: never one's bytes on the other.
        error = file.string() + " names another panel";
        return std::nullopt;
    }
    return backup;
}

bool PanelJournal::Keep(const FlashBackup& backup, std::string& error) {
    if (!Resolve(error)) {
        return false;
    }
    if (inProcess_) {
        inMemory_ = backup;
        return true;
    }
    const fs::path file = File(backup.panel);
    const std::string text = JournalText(backup);
    // A name that is taken (a journal would have been found before) is somebody else's: kept.
    const platform::WholeFileResult written = platform::WriteWholeFile(
        file, std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()),
        platform::ExistingFile::kKeep);
    if (!written.written) {
        error = "the journal was not written: " + written.error;
        return false;
    }
    if (!platform::KeepFromOthers(file, error) || !platform::FlushFolder(folder_, error)) {
        error = "the journal may not be kept safely: " + error;
        return false;
    }
    std::string problem;
    const std::optional<FlashBackup> read = ReadJournalFile(file, problem);
    if (!read || *read != backup) {
        error = "the journal " + file.string() + " does not read back as written" +
                (problem.empty() ? std::string() : ": " + problem);
        return false;
    }
    return true;
}

bool PanelJournal::Drop(const PanelIdentity& panel, std::string& error) {
    if (!Resolve(error)) {
        return false;
    }
    if (inProcess_) {
        inMemory_.reset();
        return true;
    }
    return platform::RemoveFile(File(panel), error) && platform::FlushFolder(folder_, error);
}

std::vector<PanelJournal::Found> PanelJournal::AllWaiting(std::string& error) {
    std::vector<Found> found;
    if (!Resolve(error) || inProcess_) {
        if (inProcess_ && inMemory_) {
            found.push_back({fs::path(), inMemory_, {}});
        }
        return found;
    }
    std::error_code failed;
    for (const auto& entry : fs::directory_iterator(folder_, failed)) {
        const std::string name = entry.path().filename().string();
        if (name.rfind(lockName_ + "-", 0) != 0 || entry.path().extension() != kExtension) {
            continue;
        }
        Found one{entry.path(), std::nullopt, {}};
        one.backup = ReadJournalFile(entry.path(), one.problem);
        found.push_back(std::move(one));
    }
    if (failed) {
        error = "cannot list " + folder_.string() + ": " + failed.message();
    }
    return found;
}
