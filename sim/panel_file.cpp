#include "sim/panel_file.h"

#include <system_error>
#include <utility>

#include "platform/exclusive_lock.h"
#include "platform/whole_file.h"
#include "sim/panel_config_parser.h"
#include "sim/panel_file_error.h"

namespace tcon_sim {
namespace {

namespace fs = std::filesystem;

nlohmann::ordered_json ReadDocument(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        throw PanelFileError("cannot read the panel file");
    }
    try {
        return nlohmann::ordered_json::parse(in);
    } catch (const nlohmann::json::exception& error) {
        throw PanelFileError(std::string("invalid JSON: ") + error.what());
    }
}

void CreateErasedImage(const fs::path& path, std::uint32_t size) {
    std::ofstream out(path, std::ios::binary);
    const std::vector<char> erased(size, static_cast<char>(0xFF));
    out.write(erased.data(), static_cast<std::streamsize>(erased.size()));
    if (!out.flush()) {
        throw PanelFileError("cannot create flash image " + path.string());
    }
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
    return jsonPath_.parent_path() / fs::path(path);
}

void PanelFile::OpenFlashImage(const fs::path& path) {
    std::error_code error;
    if (!fs::exists(path, error)) {
        CreateErasedImage(path, config_.flashSize);
    }
    const auto size = fs::file_size(path, error);
    if (error) {
        throw PanelFileError("cannot read flash image " + path.string());
    }
    if (size != config_.flashSize) {
        throw PanelFileError("flash image " + path.string() + " has " + std::to_string(size) +
                             " bytes, the panel's flash " + std::to_string(config_.flashSize));
    }
    flash_.open(path, std::ios::in | std::ios::out | std::ios::binary);
    flashImage_.resize(config_.flashSize);
    flash_.read(reinterpret_cast<char*>(flashImage_.data()),
                static_cast<std::streamsize>(flashImage_.size()));
    if (!flash_) {
        throw PanelFileError("cannot read flash image " + path.string());
    }
}

void PanelFile::SaveFlash(std::uint32_t offset, std::span<const std::uint8_t> bytes) {
    flash_.seekp(offset);
    flash_.write(reinterpret_cast<const char*>(bytes.data()),
                 static_cast<std::streamsize>(bytes.size()));
    if (!flash_.flush()) {
        throw PanelFileError("cannot write the flash image");
    }
}

void PanelFile::SaveStatusRegisters(std::uint8_t status1, std::uint8_t status2) {
    SaveKeys({{"status_reg1", status1}, {"status_reg2", status2}});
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
