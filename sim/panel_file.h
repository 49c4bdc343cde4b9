// A panel kept on disk: the JSON panel file and the flash image file it names. Owning the open
// flash file for the whole power-on keeps each save to a seek and a write.
#pragma once

#include <nlohmann/json.hpp>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/regular_file.h"
#include "sim/panel_backing.h"
#include "sim/panel_config.h"

namespace tcon_sim {

class PanelFile : public PanelBacking {
  public:
    // Reads the panel file and its flash image, creating an erased image when there is none.
    // Throws PanelFileError.
    explicit PanelFile(std::filesystem::path jsonPath);

    const PanelConfig& Config() const { return config_; }
    // The flash image as read at power-on; the panel takes it over.
    std::vector<std::uint8_t> TakeFlashImage() { return std::move(flashImage_); }
    // Paths in the panel file are relative to its folder, and never lead out of it. Throws
    // PanelFileError.
    std::filesystem::path Resolve(const std::string& path) const;
    // The flash file itself, whatever path leads to it: what a program using this panel holds.
    platform::FileIdentity FlashIdentity() const { return flash_.Identity(); }

    void SaveFlash(std::uint32_t offset, std::span<const std::uint8_t> bytes) override;
    void SaveStatusRegisters(std::uint8_t status1, std::uint8_t status2) override;
    void SaveWarmState(bool inRework, bool spOff) override;
    // The panel output's Panel Self Refresh, which the graphics driver keeps across power-ons.
    void SavePsr(bool on);

  private:
    void OpenFlashImage(const std::filesystem::path& path);
    // Writes these keys into the panel file as it stands now.
    void SaveKeys(const nlohmann::ordered_json& keys);

    std::filesystem::path jsonPath_;
    nlohmann::ordered_json document_;
    PanelConfig config_;
    platform::RegularFile flash_;
    std::vector<std::uint8_t> flashImage_;
};

}  // namespace tcon_sim
