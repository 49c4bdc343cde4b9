// tconctl's restore, verify and info --json as a service technician runs them: the real program
// against a simulated panel file, with the flash file and the panel file read back afterwards.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "built_program.h"
#include "byte_pattern.h"
#include "sim_panel_file.h"

namespace {

using test_support::Pattern;

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

constexpr std::uint8_t kProtected = 0x1C;  // status register 1 with block protection set

using Outcome = testsupport::ProgramOutcome;

Bytes Slice(const Bytes& bytes, std::size_t from, std::size_t length) {
    return {bytes.begin() + static_cast<std::ptrdiff_t>(from),
            bytes.begin() + static_cast<std::ptrdiff_t>(from + length)};
}

std::string Hex(std::uint32_t value) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%06X", value);
    return text;
}

int Lines(const std::string& text) {
    return static_cast<int>(std::count(text.begin(), text.end(), '\n'));
}

class TconctlServiceTest : public ::testing::Test {
  protected:
    // A 64 KiB flash of known bytes, the TCON in rework mode, the array protected.
    void UsePanel(const nlohmann::json& keys = nlohmann::json::object()) {
        flash = Pattern(0x10000, 0x05);
        nlohmann::json file = {{"flash", "panel.flash.bin"},
                               {"rework_mode", true},
                               {"status_reg1", kProtected},
                               {"status_reg2", 0x02}};
        file.update(keys);
        panel.reset();
        panel = std::make_unique<testsupport::SimPanelFile>(file);
        WriteFile("panel.flash.bin", flash);
    }

    // Changes the panel for the next power-on: the keys given are set, a null one is removed.
    void ChangePanel(const nlohmann::json& keys) { panel->Change(keys); }

    std::vector<fs::path> Journals() const { return panel->Journals(); }

    nlohmann::json PanelFile() const { return panel->Keys(); }

    Bytes Flash() const {
        const std::string text = testsupport::ReadFileText(Scratch("panel.flash.bin"));
        return {text.begin(), text.end()};
    }

    fs::path Scratch(const std::string& name) const { return panel->folder() / name; }

    fs::path WriteFile(const std::string& name, const Bytes& bytes) const {
        std::ofstream(Scratch(name), std::ios::binary | std::ios::trunc)
            .write(reinterpret_cast<const char*>(bytes.data()),
                   static_cast<std::streamsize>(bytes.size()));
        return Scratch(name);
    }

    // An update image: one hexadecimal byte per line.
    fs::path WriteVec(const std::string& name, const Bytes& bytes) const {
        std::ofstream out(Scratch(name), std::ios::binary | std::ios::trunc);
        char record[8];
        for (const auto byte : bytes) {
            std::snprintf(record, sizeof record, "%02X\n", byte);
            out << record;
        }
        return Scratch(name);
    }

    Outcome Run(const std::string& program, const std::vector<std::string>& arguments) const {
        return testsupport::RunBuiltProgram(program, arguments, panel->folder());
    }
    Outcome Tconctl(const std::vector<std::string>& arguments) const {
        return Run("tconctl", arguments);
    }

    Bytes flash;
    std::unique_ptr<testsupport::SimPanelFile> panel;
};

// A code image whose length field covers all of it.
Bytes CodeImage(std::size_t size) {
    Bytes bytes = Pattern(size, 0x57);
    bytes[0] = static_cast<std::uint8_t>((size - 8) >> 8);
    bytes[1] = static_cast<std::uint8_t>(size - 8);
    return bytes;
}

Bytes ConfigImage(std::size_t size) {
    Bytes bytes = Pattern(size, 0x31);
    bytes[0] = 0xA5;
    bytes[1] = 0xF0;
    return bytes;
}

// The service round: a copy is kept, the updater writes a new image, the copy is put back. Each
// step is checked by verify, which must agree with the updater about where its image lies, and
// with the flash file about which bytes differ.
TEST_F(TconctlServiceTest, DumpUpdateRestoreAndVerifyAgreeWithTheFlash) {
    UsePanel();
    const fs::path copy = Scratch("code.bin");
    const Outcome dumped =
        Tconctl({"dump", copy.string(), "--from", "0x4000", "--length", "0x8000"});
    ASSERT_EQ(dumped.exitCode, 0) << dumped.err;
    EXPECT_EQ(dumped.err, "");  // no progress when stderr is not a terminal

    const fs::path image = WriteVec("code.vec", CodeImage(0x7800));
    const Outcome updated = Run("zelvo", {"/f", image.string()});
    ASSERT_EQ(updated.exitCode, 0);
    const Bytes afterUpdate = Flash();

    const Outcome imageMatches = Tconctl({"verify", "--vec", image.string()});
    EXPECT_EQ(imageMatches.exitCode, 0) << imageMatches.err;
    EXPECT_EQ(imageMatches.out,
              "The flash from 0x004000 to 0x00BFFF equals " + image.string() + "\n");
    EXPECT_EQ(imageMatches.err, "");

    // What verify must report is what the flash file says.
    std::uint32_t count = 0;
    std::uint32_t first = 0;
    for (std::uint32_t a = 0x4000; a < 0xC000; ++a) {
        if (afterUpdate[a] != flash[a] && count++ == 0) {
            first = a;
        }
    }
    ASSERT_GT(count, 0u);
    const Outcome differs = Tconctl({"verify", copy.string(), "--from", "0x4000"});
    EXPECT_EQ(differs.exitCode, 12);
    EXPECT_EQ(differs.out, "The flash from 0x004000 to 0x00BFFF differs from " + copy.string() +
                               " in " + std::to_string(count) + " bytes, the first at " +
                               Hex(first) + "\n");

    const Outcome restored = Tconctl({"restore", copy.string(), "--from", "0x4000", "--yes"});
    ASSERT_EQ(restored.exitCode, 0) << restored.err;
    EXPECT_EQ(restored.err, "");
    EXPECT_EQ(Flash(), flash);
    EXPECT_EQ(PanelFile()["status_reg1"], kProtected);

    const Outcome equal = Tconctl({"verify", copy.string(), "--from", "0x4000"});
    EXPECT_EQ(equal.exitCode, 0) << equal.err;
    EXPECT_EQ(equal.out, "The flash from 0x004000 to 0x00BFFF equals " + copy.string() + "\n");
    EXPECT_EQ(equal.err, "");
    EXPECT_EQ(Tconctl({"verify", "--vec", image.string()}).exitCode, 12);
}

// A configuration image lies at 0 and fills four sectors; the updater compares the fill after
// the image too, so verify does.
TEST_F(TconctlServiceTest, VerifyVecComparesWhatTheUpdaterWouldHaveWritten) {
    UsePanel();
    const Bytes config = ConfigImage(0x1234);
    const fs::path configVec = WriteVec("config.vec", config);
    const fs::path codeVec = WriteVec("code.vec", CodeImage(0x7100));
    Bytes written = flash;
    std::fill(written.begin(), written.begin() + 0x4000, 0xFF);
    std::copy(config.begin(), config.end(), written.begin());
    written[0x3FFF] = 0xFE;
    WriteFile("panel.flash.bin", written);

    struct Case {
        std::vector<std::string> arguments;
        int exitCode;
        std::string out;
    };
    const std::vector<Case> cases = {
        {{"verify", "--vec", "--cfg", configVec.string()},
         12,
         "The flash from 0x000000 to 0x003FFF differs from " + configVec.string() +
             " in 1 byte, the first at 0x003FFF\n"},
        // The code image's last sector is nearly all fill, and the flash has none there.
        {{"verify", "--vec", codeVec.string()}, 12, ""},
        // The loader's refusals, as the updater's: a configuration image read as code, a code
        // image read as configuration.
        {{"verify", "--vec", configVec.string()}, 4, ""},
        {{"verify", "--vec", "--cfg", codeVec.string()}, 10, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments.back() + (c.arguments.size() > 3 ? " --cfg" : ""));
        const Outcome run = Tconctl(c.arguments);
        EXPECT_EQ(run.exitCode, c.exitCode) << run.err;
        if (!c.out.empty()) {
            EXPECT_EQ(run.out, c.out);
        }
        EXPECT_EQ(Lines(run.out + run.err), 1) << run.out << run.err;
    }

    written[0x3FFF] = 0xFF;
    WriteFile("panel.flash.bin", written);
    const Outcome equal = Tconctl({"verify", "--vec", "--cfg", configVec.string()});
    EXPECT_EQ(equal.exitCode, 0) << equal.err;
    EXPECT_EQ(equal.out, "The flash from 0x000000 to 0x003FFF equals " + configVec.string() + "\n");
}

// The count covers sector boundaries, and a copy that ends inside a sector is compared only as
// far as it goes.
TEST_F(TconctlServiceTest, VerifyReportsTheFirstDifferenceAndHowManyBytesDiffer) {
    UsePanel();
    Bytes copy = Slice(flash, 0x1000, 0x3000);
    for (const std::uint32_t address : {0x1234u, 0x1FFFu, 0x2000u, 0x3FFFu}) {
        copy[address - 0x1000] ^= 0x40;
    }
    const fs::path whole = WriteFile("whole.bin", copy);
    const fs::path part = WriteFile("part.bin", Slice(copy, 0, 0x1001));

    const Outcome run = Tconctl({"verify", whole.string(), "--from", "0x1000"});
    EXPECT_EQ(run.exitCode, 12) << run.err;
    EXPECT_EQ(run.out, "The flash from 0x001000 to 0x003FFF differs from " + whole.string() +
                           " in 4 bytes, the first at 0x001234\n");

    const Outcome partRun = Tconctl({"verify", part.string(), "--from", "4096"});
    EXPECT_EQ(partRun.exitCode, 12) << partRun.err;
    EXPECT_EQ(partRun.out, "The flash from 0x001000 to 0x002000 differs from " + part.string() +
                               " in 3 bytes, the first at 0x001234\n");
}

// A restore stopped in its second sector names that sector and puts the panel back as it was
// from its backup where the link allows; where it does not (a dead link, a power cut) the first
// sector holds the file, the third is untouched, and the journal stays, so that a rerun takes the
// journal's backup and puts the protection back as first read. A byte that the flash cannot hold
// is named with its address.
TEST_F(TconctlServiceTest, FailedRestoreNamesItsSectorAndARerunCompletesIt) {
    UsePanel();
    const Bytes copy = Pattern(0x3000, 0x99);

    // Where the second sector's erase starts in a clean run, counted in AUX calls.
    const fs::path clean = WriteFile("copy.bin", copy);
    ASSERT_EQ(Tconctl({"restore", clean.string(), "--from", "0x4000", "--yes"}).exitCode, 0);
    const auto trace = panel->TraceLines();
    const auto erase = std::find(trace.begin(), trace.end(), "W 040A6 7 09 00 00 00 50 00 81 ok");
    ASSERT_NE(erase, trace.end());
    const auto secondSector = static_cast<int>(erase - trace.begin()) + 1;

    struct Case {
        const char* name;
        nlohmann::json fault;
        int exitCode;
        std::string line;  // a piece of the one line on stderr; none for a power cut
        std::uint8_t statusAfter;
        bool putBack;
    };
    const std::vector<Case> cases = {
        {"one failed AUX call while programming",
         {{"fail_aux_at", secondSector + 40}, {"fail_aux_count", 1}},
         5,
         "restoring the sector at 0x005000 failed: ProgramSector 0x005000: RC_AUX (5)",
         kProtected,
         true},
        {"the link dead from the erase on",
         {{"fail_aux_at", secondSector + 1}, {"fail_aux_count", 0}},
         5,
         "restoring the sector at 0x005000 failed: EraseSector 0x005000: RC_AUX (5), AUX layer "
         "code 6; putting the block protection back failed: WriteStatusRegs",
         0x00,
         false},
        {"a bit stuck at 0",
         {{"stuck_bits", {{{"address", 0x5010}, {"mask", copy[0x1010] & 0x81}}}}},
         12,
         "restoring the sector at 0x005000 failed: the flash reads back 0x" +
             [&] {
                 char text[64];
                 std::snprintf(text, sizeof text, "%02X at 0x005010 where the file has 0x%02X",
                               copy[0x1010] & ~0x81 & 0xFF, copy[0x1010]);
                 return std::string(text);
             }(),
         kProtected,
         true},
        // Nothing is said and nothing put back.
        {"power cut while programming", {{"power_cut_at", secondSector + 40}}, 77, "", 0x00, false},
    };
    ASSERT_NE(copy[0x1010] & 0x81, 0);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        UsePanel(c.fault);  // a fresh panel folder, and the copy in it
        const fs::path file = WriteFile("copy.bin", copy);
        const Outcome failed = Tconctl({"restore", file.string(), "--from", "0x4000", "--yes"});
        EXPECT_EQ(failed.exitCode, c.exitCode);
        if (c.line.empty()) {
            EXPECT_EQ(failed.err, "");
        } else {
            EXPECT_EQ(Lines(failed.err), 1) << failed.err;
            EXPECT_EQ(failed.err.rfind("tconctl: ", 0), 0u) << failed.err;
            EXPECT_NE(failed.err.find(c.line), std::string::npos) << failed.err;
            EXPECT_NE(failed.err.find(c.putBack ? "; the panel was put back as it was "
                                                  "(0x004000-0x006FFF)"
                                                : "; the panel could not be put back"),
                      std::string::npos)
                << failed.err;
        }
        const Bytes after = Flash();
        if (c.putBack) {
            // As the panel read it before the first erase: a stuck bit reads 0 there too.
            Bytes before = flash;
            if (c.fault.contains("stuck_bits")) {
                before[0x5010] &= static_cast<std::uint8_t>(~(copy[0x1010] & 0x81));
            }
            EXPECT_EQ(after, before);
        } else {
            EXPECT_EQ(Slice(after, 0x4000, 0x1000), Slice(copy, 0, 0x1000));
            EXPECT_EQ(Slice(after, 0x6000, 0x1000), Slice(flash, 0x6000, 0x1000));
        }
        EXPECT_EQ(PanelFile()["status_reg1"], c.statusAfter);
        EXPECT_EQ(Journals().size(), c.putBack ? 0u : 1u);

        ChangePanel({{"fail_aux_at", nullptr},
                     {"fail_aux_count", nullptr},
                     {"stuck_bits", nullptr},
                     {"power_cut_at", nullptr}});
        const Outcome rerun = Tconctl({"restore", file.string(), "--from", "0x4000", "--yes"});
        ASSERT_EQ(rerun.exitCode, 0) << rerun.err;
        EXPECT_EQ(Slice(Flash(), 0x4000, 0x3000), copy);
        // The journal's pair, as the first run read it, goes back: a lifted protection left by the
        // first run is not taken for the panel's own.
        EXPECT_EQ(PanelFile()["status_reg1"], kProtected);
        EXPECT_TRUE(Journals().empty());
    }
}

// Every refusal comes before the panel is opened: no AUX call, the flash as it was, one line.
TEST_F(TconctlServiceTest, RefusalsComeBeforeThePanelIsTouched) {
    UsePanel();
    const std::string empty = WriteFile("empty.bin", {}).string();
    const std::string sector = WriteFile("sector.bin", Bytes(0x1000, 0x11)).string();
    const std::string twoSectors = WriteFile("two.bin", Bytes(0x2000, 0x11)).string();
    const std::string ragged = WriteFile("ragged.bin", Bytes(0x1001, 0x11)).string();
    const std::string short1 = WriteFile("short.bin", Bytes(0xFFF, 0x11)).string();
    const std::string tooBig = WriteFile("big.bin", Bytes(0x11000, 0x11)).string();
    const std::string binaryVec = WriteFile("binary.vec", {0xA5, 0x00, 0xF0}).string();
    const std::string missing = Scratch("missing.bin").string();
    const std::string folder = Scratch("").string();
    // An update image of exactly one sector, under its own extension and under a dump's.
    std::string imageText;
    for (int i = 0; i < 0x400; ++i) {
        imageText += "3C\r\n";
    }
    const Bytes imageBytes(imageText.begin(), imageText.end());
    const std::string image = WriteFile("image.vec", imageBytes).string();
    const std::string imageAsDump = WriteFile("image.bin", imageBytes).string();

    struct Case {
        std::vector<std::string> arguments;
        int exitCode;
    };
    const std::vector<Case> cases = {
        {{"restore", empty, "--yes"}, 1},
        {{"restore", ragged, "--yes"}, 1},
        {{"restore", short1, "--yes"}, 1},
        {{"restore", tooBig, "--yes"}, 1},
        {{"restore", twoSectors, "--from", "0xF000", "--yes"}, 1},
        {{"restore", sector, "--from", "0x10000", "--yes"}, 1},
        {{"restore", sector, "--from", "0x4010", "--yes"}, 1},
        {{"restore", sector}, 1},  // input is not a terminal, and no --yes
        {{"restore", missing, "--yes"}, 2},
        {{"restore", folder, "--yes"}, 2},
        {{"restore", image, "--yes"}, 1},
        {{"restore", imageAsDump, "--yes"}, 1},
        {{"verify", empty}, 1},
        {{"verify", sector, "--from", "0x800"}, 1},
        {{"verify", sector, "--cfg"}, 1},
        {{"verify", sector, "--vec", "--from", "0"}, 1},
        {{"verify", missing}, 2},
        {{"verify", "--vec", missing}, 2},
        {{"verify", "--vec", binaryVec}, 2},
    };
    for (const auto& c : cases) {
        std::string shown;
        for (const auto& argument : c.arguments) {
            shown += " " + argument;
        }
        SCOPED_TRACE(shown);
        const Outcome run = Tconctl(c.arguments);
        EXPECT_EQ(run.exitCode, c.exitCode);
        EXPECT_EQ(Lines(run.err), 1) << run.err;
        EXPECT_EQ(run.err.rfind("tconctl: ", 0), 0u) << run.err;
        EXPECT_EQ(run.out, "");
    }
    EXPECT_TRUE(panel->TraceLines().empty());
    EXPECT_EQ(Flash(), flash);
    EXPECT_NE(Tconctl({"restore", imageAsDump, "--yes"})
                  .err.find("is an update image (text), not a copy of the flash: images are "
                            "written with zelvo; nothing was written\n"),
              std::string::npos);
}

// An update erases only the sectors whose bytes differ from what the backup read, and still ends
// verified, with its journal gone and the protection back, when the panel held the whole image.
TEST_F(TconctlServiceTest, UpdateRewritesOnlyTheSectorsThatDiffer) {
    UsePanel();
    const fs::path image = WriteVec("code.vec", CodeImage(0xC000));
    const std::vector<std::string> update = {"update", image.string(), "--yes", "--allow-older",
                                             "--allow-reinstall"};
    ASSERT_EQ(Tconctl(update).exitCode, 0);
    const Bytes updated = Flash();
    const auto erases = [&] {
        std::vector<std::string> lines;
        for (const std::string& line : panel->TraceLines()) {
            if (line.starts_with("W 040A6 7 09 ")) {
                lines.push_back(line);
            }
        }
        return lines;
    };

    struct Case {
        const char* what;
        std::vector<std::uint32_t> changedSectors;  // put back to the pattern before the run
        const char* words;
    };
    const std::vector<Case> cases = {
        {"one sector differs",
         {0x7000},
         " (11 of 12 sectors were equal already and not rewritten)"},
        {"the first and the last differ",
         {0x4000, 0xF000},
         " (10 of 12 sectors were equal already and not rewritten)"},
        {"the panel holds the image",
         {},
         " (12 of 12 sectors were equal already and not rewritten)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Bytes before = updated;
        for (const std::uint32_t sector : c.changedSectors) {
            std::copy_n(flash.begin() + sector, 0x1000, before.begin() + sector);
        }
        WriteFile("panel.flash.bin", before);
        const std::size_t erasedBefore = erases().size();
        const Outcome run = Tconctl(update);
        ASSERT_EQ(run.exitCode, 0) << run.err;
        EXPECT_EQ(run.out,
                  "Updated and verified 0x004000-0x00FFFF from " + image.string() + c.words + "\n");
        const std::vector<std::string> all = erases();
        const std::vector<std::string> erased(
            all.begin() + static_cast<std::ptrdiff_t>(erasedBefore), all.end());
        ASSERT_EQ(erased.size(), c.changedSectors.size());
        for (std::size_t i = 0; i < erased.size(); ++i) {
            char address[24];
            const std::uint32_t at = c.changedSectors[i];
            std::snprintf(address, sizeof address, "%02X %02X %02X 81", at >> 16, (at >> 8) & 0xFF,
                          at & 0xFF);
            EXPECT_NE(erased[i].find(address), std::string::npos) << erased[i];
        }
        EXPECT_EQ(Flash(), updated);
        EXPECT_TRUE(Journals().empty());
        EXPECT_EQ(PanelFile()["status_reg1"], kProtected);
    }
}

TEST_F(TconctlServiceTest, InfoJsonIsOneObjectWithTheSameFacts) {
    struct Case {
        bool reworkMode;
        nlohmann::json status1;
        nlohmann::json status2;
    };
    for (const auto& c : {Case{true, kProtected, 0x02}, Case{false, nullptr, nullptr}}) {
        SCOPED_TRACE(c.reworkMode ? "in rework mode" : "not in rework mode");
        UsePanel({{"rework_mode", c.reworkMode},
                  {"build_date", {{"year", 2024}, {"month", 2}, {"day", 29}}},
                  {"dpcd_revision", 0x12}});
        // Versions 0x0405 and firmware 0x0134 with a flag above the version bits.
        flash[0x02DA] = 0x04;
        flash[0x02DB] = 0x05;
        flash[0xA004] = 0x81;
        flash[0xA005] = 0x34;
        WriteFile("panel.flash.bin", flash);

        const Outcome run = Tconctl({"info", "--json"});
        ASSERT_EQ(run.exitCode, 0) << run.err;
        EXPECT_EQ(run.err, "");
        EXPECT_EQ(Lines(run.out), 1);
        const auto info = nlohmann::json::parse(run.out);
        const nlohmann::json expected = {
            {"runtime", "intel-control-library"},
            {"panel_output", {{"adapter", 0}, {"output", 0}}},
            {"psr", "off"},
            {"dpcd_revision", 0x12},
            {"rework_mode", c.reworkMode},
            {"firmware_version", 0x0134},
            {"configuration_version", 0x0405},
            {"build_date", {{"year", 2024}, {"month", 2}, {"day", 29}}},
            {"status_reg1", c.status1},
            {"status_reg2", c.status2},
            {"journals", nlohmann::json::array()},
            {"previous_states", nlohmann::json::array()},
            {"outcome", "read"},
            {"detail", ""},
            {"exit_code", 0},
        };
        EXPECT_EQ(info, expected) << info.dump(2);
        EXPECT_TRUE(info["firmware_version"].is_number_integer());

        // The text form tells the same panel.
        const Outcome text = Tconctl({"info"});
        EXPECT_NE(text.out.find("Firmware version      : 0x0134\n"), std::string::npos);
    }
}

}  // namespace
