#include "zelvo_run.h"

#include <fstream>
#include <sstream>

#include "byte_pattern.h"
#include "machine_lines.h"
#include "platform/environment.h"
#include "platform/module.h"
#include "platform/process.h"

namespace fs = std::filesystem;

namespace {

using test_support::Pattern;

const int kZelvoRunAnchor = 0;

}  // namespace

fs::path ZelvoProgram() {
    return platform::ModuleDirectory(&kZelvoRunAnchor) / platform::ProgramFileName("zelvo");
}

std::vector<std::uint8_t> ConfigImage(std::size_t size, std::uint8_t major, std::uint8_t minor) {
    auto bytes = Pattern(size, 0x31);
    bytes[0] = 0xA5;
    bytes[1] = 0xF0;
    // 0x2DB is the last index written, so an image needs at least 0x2DC bytes to carry a version;
    // a shorter one keeps the pattern.
    if (size > 0x2DB) {
        bytes[0x2DA] = major;
        bytes[0x2DB] = minor;
    }
    return bytes;
}

std::vector<std::uint8_t> CodeImage(std::size_t size, std::uint16_t version) {
    auto bytes = Pattern(size, 0x57);
    // Big-endian size less 8: 0x1000 bytes give 0x0FF8, stored as 0F F8. A size below 8 would
    // wrap.
    bytes[0] = static_cast<std::uint8_t>((size - 8) >> 8);
    bytes[1] = static_cast<std::uint8_t>(size - 8);
    if (size > 0x6005) {
        bytes[0x6004] = static_cast<std::uint8_t>(version >> 8);
        bytes[0x6005] = static_cast<std::uint8_t>(version);
    }
    return bytes;
}

void ZelvoRunTest::SetUp() {
    previousFolder = fs::current_path();
}

void ZelvoRunTest::TearDown() {
    fs::current_path(previousFolder);
    platform::UnsetEnv("ZELVO_LOG");
    panel.reset();
}

void ZelvoRunTest::UsePanel(nlohmann::json keys) {
    factoryFlash = Pattern(0x10000, 0x05);
    // 0xA004 is 0x4000, where code images land, plus the 0x6004 that CodeImage uses.
    factoryFlash[0xA004] = 0x01;
    factoryFlash[0xA005] = 0x34;
    factoryFlash[0x02DA] = 0x04;
    factoryFlash[0x02DB] = 0x05;
    nlohmann::json file = {{"flash", "panel.flash.bin"},
                           {"rework_mode", true},
                           {"status_reg1", 0x00},
                           {"status_reg2", 0x02},
                           {"build_date", {{"year", 2023}, {"month", 8}, {"day", 15}}}};
    // update() throws on null, which is what an empty {} in a table of cases becomes.
    if (!keys.is_null()) {
        file.update(keys);
    }
    // Assignment alone would build the new panel while the old one still exists.
    panel.reset();
    panel = std::make_unique<testsupport::SimPanelFile>(file);
    std::ofstream(panel->folder() / "panel.flash.bin", std::ios::binary)
        .write(reinterpret_cast<const char*>(factoryFlash.data()),
               static_cast<std::streamsize>(factoryFlash.size()));
    fs::current_path(panel->folder());
    platform::SetEnv("ZELVO_LOG", (panel->folder() / "run.log").string());
}

int ZelvoRunTest::Zelvo(const std::vector<std::string>& arguments) {
    // Leaves LogLines with the lines of this pass alone.
    fs::remove(panel->folder() / "run.log");
    return platform::RunProcess(ZelvoProgram(), arguments, panel->folder() / "stdout.txt",
                                panel->folder() / "stderr.txt");
}

std::vector<std::string> ZelvoRunTest::LogLines() const {
    std::vector<std::string> lines;
    std::istringstream log(testsupport::WithoutMachineLines(FileText("run.log")));
    for (std::string line; std::getline(log, line);) {
        lines.push_back(line);
    }
    return lines;
}

std::string ZelvoRunTest::FileText(const std::string& name) const {
    return testsupport::ReadFileText(panel->folder() / name);
}

std::vector<std::uint8_t> ZelvoRunTest::Flash(std::uint32_t from, std::size_t length) const {
    const std::string bytes = FileText("panel.flash.bin");
    // The range must lie within the file, as nothing checks it here.
    return {bytes.begin() + from, bytes.begin() + static_cast<long>(from + length)};
}

nlohmann::json ZelvoRunTest::PanelFile() const {
    return nlohmann::json::parse(FileText("panel.json"));
}

fs::path ZelvoRunTest::WriteVec(const std::string& name,
                                const std::vector<std::uint8_t>& bytes) const {
    // Binary mode keeps Windows from turning each \r\n into \r\r\n.
    std::ofstream file(panel->folder() / name, std::ios::binary);
    char line[8];
    for (const std::uint8_t byte : bytes) {
        std::snprintf(line, sizeof line, "%02X\r\n", byte);
        file << line;
    }
    return panel->folder() / name;
}
