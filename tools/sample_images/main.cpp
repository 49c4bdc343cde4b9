// make_sample_images: writes the project's sample images into a folder: a configuration image and
// a code image of a newer version than the simulated panel's factory flash, as .vec files for
// the updater and as whole binary images for the rework tool to carry, and that factory flash
// itself, for a panel file to start from.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "sim/sample_images.h"

namespace {

namespace fs = std::filesystem;

constexpr tcon_sim::ConfigVersion kSampleConfigVersion{0x01, 0x03};
constexpr std::uint16_t kSampleFirmwareVersion = 0x0134;
constexpr std::size_t kSampleConfigSize = tcon_sim::kConfigImageSize - 1;  // at most 16383

bool WriteVec(const fs::path& file, const std::vector<std::uint8_t>& bytes) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    char line[8];
    for (const std::uint8_t byte : bytes) {
        std::snprintf(line, sizeof line, "%02X\r\n", byte);
        out << line;
    }
    return static_cast<bool>(out);
}

bool WriteBinary(const fs::path& file, const std::vector<std::uint8_t>& bytes) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fputs("usage: make_sample_images FOLDER\n", stderr);
        return 2;
    }
    const fs::path folder = argv[1];
    std::error_code ec;
    fs::create_directories(folder, ec);
    const bool written =
        WriteVec(folder / "config_sample.vec",
                 tcon_sim::MakeConfigImage(kSampleConfigSize, kSampleConfigVersion)) &&
        WriteVec(folder / "code_sample.vec",
                 tcon_sim::MakeCodeImage(tcon_sim::kCodeImageSize, kSampleFirmwareVersion)) &&
        WriteBinary(folder / "factory.flash.bin", tcon_sim::MakeFactoryFlash()) &&
        WriteBinary(folder / "rework_config.bin",
                    tcon_sim::MakeConfigImage(tcon_sim::kConfigImageSize, kSampleConfigVersion)) &&
        WriteBinary(folder / "rework_code.bin",
                    tcon_sim::MakeCodeImage(tcon_sim::kCodeImageSize, kSampleFirmwareVersion));
    if (!written) {
        std::fprintf(stderr, "make_sample_images: cannot write into %s\n", argv[1]);
        return 1;
    }
    return 0;
}
