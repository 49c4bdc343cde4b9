#include "sim/panel_file.h"

#include <system_error>
#include <utility>

#include "platform/exclusive_lock.h"
#include "platform/regular_file.h"
#include "platform/whole_file.h"
#include "sim/panel_config_parser.h"
#include "sim/panel_file_error.h"

namespace tcon_sim {
namespace {

namespace fs = std::filesystem;

nlohmann::ordered_json ReadDocument(const fs::path& path) {
    platform::RegularFile in = platform::RegularFile::Open(path, platform::FileAccess::kRead,
                                                           platform::FinalLink::kFollow);
    if (!in.IsOpen()) {
        throw PanelFileError("cannot read the panel file: " + in.Error());
    }
    std::string text;
    std::uint8_t block[4096];
    for (;;) {
        const auto got = in.Read(block);
        if (!got) {
            throw PanelFileError("cannot read the panel file");
        }
        if (*got == 0) {
            break;
        }
        text.append(reinterpret_cast<const char*>(block), *got);
    }
    try {
        return nlohmann::ordered_json::parse(text);
    } catch (const nlohmann::json::exception& error) {
        throw PanelFileError(std::string("invalid JSON: ") + error.what());
    }
}

// Made whole under its name or not at all, and never through a link standing there: a dangling
// link as the flash file would otherwise be followed to wherever it points.
void CreateErasedImage(const fs::path& path, std::uint32_t size) {
    const std::vector<std::uint8_t> erased(size, 0xFF);
    const auto written = platform::WriteWholeFile(path, erased, platform::ExistingFile::kKeep);
    if (!written.written && !written.existed) {
        throw PanelFileError("cannot create flash image " + path.string() + ": " + written.error);
    }
}

// Whether `inner` is `folder` or lies below it, both fully resolved.
bool Within(const fs::path& folder, const fs::path& inner) {
    auto at = inner.begin();
    for (const auto& part : folder) {
        if (at == inner.end() || *at != part) {
            return false;
        }
        ++at;
    }
    return true;
}

}  // namespace

PanelFile::PanelFile(fs::path jsonPath)
    : jsonPath_(std::move(jsonPath)),
      document_(ReadDocument(jsonPath_)),
      config_(ParsePanelConfig(document_)) {
    const std::string defaultImage = jsonPath_.stem().string() + ".flash.bin";
    OpenFlashImage(Resolve(config_.flashFile.value_or(defaultImage)));
}

fs::path PanelFile::Resolve(const std::string& path) const {
    // The names are checked as text when the panel file is read; a linked sub-folder can still
    // lead elsewhere, so the folders on the way are resolved as they stand. The last part is then
    // never opened through a link (see its openings).
    std::error_code error;
    const fs::path folder = fs::canonical(fs::absolute(jsonPath_).parent_path(), error);
    if (error) {
        throw PanelFileError("cannot resolve the panel file's folder: " + error.message());
    }
    const fs::path named = folder / fs::path(path);
    const fs::path resolved = fs::weakly_canonical(named.parent_path(), error);
    if (error || !Within(folder, resolved)) {
        throw PanelFileError(path + " leads outside the panel file's folder");
    }
    return resolved / named.filename();
}

void PanelFile::OpenFlashImage(const fs::path& path) {
    CreateErasedImage(path, config_.flashSize);
    flash_ = platform::RegularFile::Open(path, platform::FileAccess::kReadWrite,
                                         platform::FinalLink::kRefuse);
    if (!flash_.IsOpen()) {
        throw PanelFileError("cannot open flash image: " + flash_.Error());
    }
    const auto size = flash_.Size();
    if (!size) {
        throw PanelFileError("cannot read flash image " + path.string());
    }
    if (*size != config_.flashSize) {
        throw PanelFileError("flash image " + path.string() + " has " + std::to_string(*size) +
                             " bytes, the panel's flash " + std::to_string(config_.flashSize));
    }
    flashImage_.resize(config_.flashSize);
    if (!flash_.ReadAt(0, flashImage_)) {
        throw PanelFileError("cannot read flash image " + path.string());
    }
}

void PanelFile::SaveFlash(std::uint32_t offset, std::span<const std::uint8_t> bytes) {
    if (!flash_.WriteAt(offset, bytes)) {
        throw PanelFileError("cannot write the flash image");
    }
}

void PanelFile::SaveStatusRegisters(std::uint8_t status1, std::uint8_t status2) {
    SaveKeys({{"status_reg1", status1}, {"status_reg2", status2}});
}

void PanelFile::SaveWarmState(bool inRework, bool spOff) {
    SaveKeys({{"rework_mode", inRework}, {"sp_off", spOff}});
}

void PanelFile::SavePsr(bool on) {
    SaveKeys({{"psr", on}});
}

void PanelFile::SaveKeys(const nlohmann::ordered_json& keys) {
    // Another process may have changed the file since this one powered on. Under the lock, the
    // keys go into the file as it stands now, so that nobody's change is undone by a copy
    // read earlier, and no two processes write back at once.
    fs::path lockFile = jsonPath_;
    lockFile += ".lock";
    const platform::FileLock lock = platform::FileLock::Wait(lockFile);
    if (!lock.Held()) {
        throw PanelFileError(lock.Error());
    }
    document_ = ReadDocument(jsonPath_);
    document_.update(keys);
    // Written beside under a name of this write's own and renamed over, so that no moment leaves
    // a half-written panel file.
    const std::string text = document_.dump(2) + '\n';
    const auto written = platform::WriteWholeFile(
        jsonPath_, std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()),
        platform::ExistingFile::kReplace);
    if (!written.written) {
        throw PanelFileError(written.error);
    }
}

}  // namespace tcon_sim
