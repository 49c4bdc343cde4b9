// The platform's own tool agrees: what we write, sha256sum checks.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "image/digest_file.h"
#include "sim_panel_file.h"

namespace {

namespace fs = std::filesystem;

TEST(DigestFileWithSha256sum, ItsOwnToolChecksWhatWeWrite) {
    // DigestFileText is given the whole path, but the check runs from inside this folder, since
    // sha256sum looks for the name in the line relative to its working directory.
    const fs::path folder = testsupport::MakeScratchFolder("sha256sum");
    std::string content;
    // As 13 is odd, the products run through all 256 byte values, line ends and zero included, so
    // both streams are opened as binary.
    for (int i = 0; i < 5000; ++i) {
        content += static_cast<char>(i * 13 + 1);
    }
    std::ofstream(folder / "copy.bin", std::ios::binary) << content;
    const std::vector<std::uint8_t> bytes(content.begin(), content.end());
    std::ofstream(folder / "copy.bin.sha256", std::ios::binary) << image::DigestFileText(
        image::Sha256Of(bytes), folder / "copy.bin", image::FlashOrigin{0x0000, 0x2000});
    const std::string check = "cd '" + folder.string() +
                              "' && sha256sum --strict --quiet -c copy.bin.sha256 >/dev/null 2>&1";
    EXPECT_EQ(std::system(check.c_str()), 0);
    fs::remove_all(folder);
}

}  // namespace
