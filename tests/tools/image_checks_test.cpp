// What reaches a panel's flash is an image, whole, and the one its maker published: zelvo,
// tconctl update and tconctl verify --vec run against a simulated panel with files that are no
// image, damaged or cut copies, and their digest files; the flash and the AUX trace read back.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "built_program.h"
#include "byte_pattern.h"
#include "image/sha256.h"
#include "platform/environment.h"
#include "sim_panel_file.h"

// Named, so that the build's batches of test sources keep these apart from their neighbours'.
namespace image_checks_test {

using test_support::Pattern;

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;
using Outcome = testsupport::ProgramOutcome;

constexpr std::uint8_t kProtected = 0x1C;
// The mailbox frames that change the flash: a sector erase and a page program.
const std::string kEraseFrame = "W 040A6 7 09 ";
const std::string kProgramFrame = "W 040A6 7 04 ";

Bytes Config(std::size_t size, std::uint8_t major = 0x07, std::uint8_t minor = 0x08) {
    Bytes bytes = Pattern(size, 0x31);
    bytes[0] = 0xA5;
    bytes[1] = 0xF0;
    bytes[0x2DA] = major;
    bytes[0x2DB] = minor;
    return bytes;
}

Bytes Code(std::size_t size, std::uint16_t version = 0x0140) {
    Bytes bytes = Pattern(size, 0x57);
    bytes[0] = static_cast<std::uint8_t>((size - 8) >> 8);
    bytes[1] = static_cast<std::uint8_t>(size - 8);
    bytes[0x6004] = static_cast<std::uint8_t>(version >> 8);
    bytes[0x6005] = static_cast<std::uint8_t>(version);
    return bytes;
}

std::string Lines(const Bytes& bytes, const char* end = "\r\n") {
    std::string text;
    char record[8];
    for (const auto byte : bytes) {
        std::snprintf(record, sizeof record, "%02X%s", byte, end);
        text += record;
    }
    return text;
}

class ImageChecksTest : public ::testing::Test {
  protected:
    void SetUp() override { UsePanel(); }
    void TearDown() override { platform::UnsetEnv("ZELVO_LOG"); }

    void UsePanel(const nlohmann::json& keys = nlohmann::json::object()) {
        flash = Pattern(0x10000, 0x05);
        // The panel holds firmware 0x0130 and configuration 0x0102.
        flash[0xA004] = 0x01;
        flash[0xA005] = 0x30;
        flash[0x02DA] = 0x01;
        flash[0x02DB] = 0x02;
        nlohmann::json file = {{"flash", "panel.flash.bin"},
                               {"rework_mode", true},
                               {"status_reg1", kProtected},
                               {"status_reg2", 0x02}};
        file.update(keys);
        panel.reset();
        panel = std::make_unique<testsupport::SimPanelFile>(file);
        WriteText("panel.flash.bin", std::string(flash.begin(), flash.end()));
        platform::SetEnv("ZELVO_LOG", Scratch("run.log").string());
    }

    fs::path Scratch(const std::string& name) const { return panel->folder() / name; }

    fs::path WriteText(const std::string& name, const std::string& text) const {
        std::ofstream(Scratch(name), std::ios::binary | std::ios::trunc) << text;
        return Scratch(name);
    }

    Bytes Flash() const {
        const std::string text = testsupport::ReadFileText(Scratch("panel.flash.bin"));
        return {text.begin(), text.end()};
    }

    std::string Log() const {
        std::ifstream in(Scratch("run.log"), std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }

    bool FlashWasChanged() const {
        const auto trace = panel->TraceLines();
        return std::any_of(trace.begin(), trace.end(), [](const std::string& line) {
            return line.starts_with(kEraseFrame) || line.starts_with(kProgramFrame);
        });
    }

    Outcome Run(const std::string& program, const std::vector<std::string>& arguments) const {
        return testsupport::RunBuiltProgram(program, arguments, panel->folder());
    }

    Bytes flash;
    std::unique_ptr<testsupport::SimPanelFile> panel;
};

// Files that are no image, as zelvo, tconctl update and verify --vec meet them: each refused with
// its code and one line naming the cause, nothing erased or programmed, the flash as it was.
TEST_F(ImageChecksTest, AFileThatIsNoImageReachesNoFlash) {
    const std::string config = Lines(Config(0x400));
    struct Case {
        const char* name;
        std::string text;
        bool cfg;
        int exitCode;
        const char* cause;
    };
    const std::vector<Case> cases = {
        {"an HTML error page",
         "<!DOCTYPE html>\r\n<html><head><title>404</title></head></html>\r\n", false, 17,
         "line 1 \"<!DOCTYPE html>\" is no byte"},
        {"a CSV", "A5,F0,11\n", true, 17, "line 1 \"A5,F0,11\" is no byte"},
        {"an INI file", "[panel]\nfirmware=0x134\n", false, 17, "line 1 \"[panel]\" is no byte"},
        {"7F zz", "A5\nF0\n7F zz\n", true, 17, "line 3 \"7F zz\" is no byte"},
        {"1FF", "A5\nF0\n1FF\n", true, 17, "line 3 \"1FF\" is no byte"},
        {"-1", "A5\nF0\n-1\n", true, 17, "line 3 \"-1\" is no byte"},
        {"a record past 0xFF in a configuration image", config + "100\r\n" + config, true, 17,
         "line 1025 \"100\" is no byte"},
        {"a configuration image cut before its version", Lines(Config(0x400)).substr(0, 4 * 0x100),
         true, 4, "ends before its version at 0x2DA"},
        {"a code image cut before its version", Lines(Code(0x8000)).substr(0, 4 * 0x5000), false, 4,
         "fewer than the 0x8000 its length field says"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const char* command : {"zelvo", "update", "verify"}) {
            SCOPED_TRACE(command);
            UsePanel();
            const std::string image = WriteText("image.vec", c.text).string();
            const std::string program = command == std::string("zelvo") ? "zelvo" : "tconctl";
            std::vector<std::string> arguments;
            if (program == "zelvo") {
                arguments = c.cfg ? std::vector<std::string>{"/cfg", "/f", image}
                                  : std::vector<std::string>{"/f", image};
            } else if (command == std::string("update")) {
                arguments = {"update", image, "--yes"};
            } else {
                arguments = {"verify", "--vec", image};
            }
            if (c.cfg && program == "tconctl") {
                arguments.push_back("--cfg");
            }
            const Outcome outcome = this->Run(program, arguments);
            EXPECT_EQ(outcome.exitCode, c.exitCode) << outcome.err;
            EXPECT_FALSE(FlashWasChanged());
            EXPECT_EQ(Flash(), flash);
            const std::string said = program == "zelvo" ? Log() : outcome.err;
            EXPECT_NE(said.find(c.cause), std::string::npos) << said;
            if (program == "tconctl") {
                EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
            }
        }
    }
}

// The forms stored images come in still load and are written as they are.
TEST_F(ImageChecksTest, StoredImageFormsStillUpdate) {
    UsePanel();
    const Bytes code = Code(0x7000);
    std::string text = "\xEF\xBB\xBF" + Lines(code, "\n");
    text.pop_back();  // a last line without its end
    text.replace(0, 3 + 2,
                 "\xEF\xBB\xBF"
                 "0x" +
                     text.substr(3, 2));
    const Outcome outcome = Run("zelvo", {"/f", WriteText("code.vec", text).string()});
    ASSERT_EQ(outcome.exitCode, 0) << Log();
    EXPECT_TRUE(std::equal(code.begin(), code.end(), Flash().begin() + 0x4000));
}

// A damaged or cut copy beside the digest file of the good one, or beside the digest of another
// image, is refused before the first erase by every program that takes images; the right digest,
// in the file or on tconctl's command line, lets the update pass.
TEST_F(ImageChecksTest, AnImageMustMatchItsDigest) {
    const std::string good = Lines(Code(0x8000));
    std::string flipped = good;
    flipped[4 * 0x3000] = flipped[4 * 0x3000] == '5' ? '6' : '5';  // one byte's high digit
    const std::string cut = Lines(Code(0x8000)).substr(0, 4 * 0x7000);
    const std::string other = Lines(Code(0x8000, 0x0141));
    const std::string goodDigest =
        image::DigestHex(image::Sha256Of(std::vector<std::uint8_t>(good.begin(), good.end())));
    const std::string otherDigest =
        image::DigestHex(image::Sha256Of(std::vector<std::uint8_t>(other.begin(), other.end())));
    struct Case {
        const char* name;
        std::string image;
        std::string digestFile;  // empty: none
        int exitCode;
    };
    const std::vector<Case> cases = {
        {"one byte flipped", flipped, goodDigest + "  image.vec\n", 18},
        {"cut short", cut, goodDigest + "  image.vec\n", 18},
        {"another image's digest", good, otherDigest + "  image.vec\n", 18},
        {"a digest file that is none", good, "<html>404</html>\n", 18},
        {"the right digest", good, goodDigest + " *image.vec\n", 0},
        {"no digest file", good, "", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const char* command : {"zelvo", "update", "verify"}) {
            SCOPED_TRACE(command);
            UsePanel();
            const std::string image = WriteText("image.vec", c.image).string();
            if (!c.digestFile.empty()) {
                WriteText("image.vec.sha256", c.digestFile);
            }
            const std::string program = command == std::string("zelvo") ? "zelvo" : "tconctl";
            const std::vector<std::string> arguments =
                program == "zelvo" ? std::vector<std::string>{"/f", image}
                : command == std::string("update")
                    ? std::vector<std::string>{"update", image, "--yes"}
                    : std::vector<std::string>{"verify", "--vec", image};
            const Outcome outcome = Run(program, arguments);
            const bool verify = command == std::string("verify");
            // verify compares with a flash that holds another image: 12 once it may compare.
            EXPECT_EQ(outcome.exitCode, verify && c.exitCode == 0 ? 12 : c.exitCode)
                << outcome.err << Log();
            if (c.exitCode != 0) {
                EXPECT_FALSE(FlashWasChanged());
                EXPECT_EQ(Flash(), flash);
                const std::string said = program == "zelvo" ? Log() : outcome.err;
                EXPECT_NE(said.find("SHA-256"), std::string::npos) << said;
            } else if (!verify) {
                const Bytes code = Code(0x8000);
                EXPECT_TRUE(std::equal(code.begin(), code.end(), Flash().begin() + 0x4000));
            }
        }
    }

    // Given on the command line, it counts over the file beside the image.
    UsePanel();
    const std::string image = WriteText("image.vec", good).string();
    WriteText("image.vec.sha256", otherDigest + "  image.vec\n");
    EXPECT_EQ(Run("tconctl", {"update", image, "--sha256", otherDigest, "--yes"}).exitCode, 18);
    EXPECT_EQ(Flash(), flash);
    const Outcome given = Run("tconctl", {"update", image, "--sha256", goodDigest, "--yes"});
    EXPECT_EQ(given.exitCode, 0) << given.err;
}

// An image older than the panel's, or the same, is written only when asked for by name; --yes
// alone does not.
TEST_F(ImageChecksTest, AnOlderOrTheSameVersionIsWrittenOnlyWhenAllowed) {
    struct Case {
        const char* name;
        std::string image;
        bool cfg;
        std::vector<std::string> flags;
        int exitCode;
        const char* said;
    };
    const std::vector<Case> cases = {
        {"older firmware",
         Lines(Code(0x8000, 0x0120)),
         false,
         {},
         19,
         "(firmware 0x0120) over firmware 0x0130: the image is older"},
        {"older firmware, allowed", Lines(Code(0x8000, 0x0120)), false, {"--allow-older"}, 0, ""},
        {"older, reinstall is not older",
         Lines(Code(0x8000, 0x0120)),
         false,
         {"--allow-reinstall"},
         19,
         "--allow-older"},
        {"the same firmware",
         Lines(Code(0x8000, 0x0130)),
         false,
         {},
         19,
         "the panel holds that version already"},
        {"the same firmware, allowed",
         Lines(Code(0x8000, 0x0130)),
         false,
         {"--allow-reinstall"},
         0,
         ""},
        {"newer firmware", Lines(Code(0x8000, 0x0131)), false, {}, 0, ""},
        {"older configuration",
         Lines(Config(0x400, 0x01, 0x01)),
         true,
         {},
         19,
         "(configuration 0x0101) over configuration 0x0102"},
        {"the same configuration, allowed",
         Lines(Config(0x400, 0x01, 0x02)),
         true,
         {"--allow-reinstall"},
         0,
         ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        UsePanel();
        std::vector<std::string> arguments = {"update", WriteText("image.vec", c.image).string(),
                                              "--yes"};
        if (c.cfg) {
            arguments.push_back("--cfg");
        }
        arguments.insert(arguments.end(), c.flags.begin(), c.flags.end());
        const Outcome outcome = Run("tconctl", arguments);
        EXPECT_EQ(outcome.exitCode, c.exitCode) << outcome.err;
        if (c.exitCode != 0) {
            EXPECT_NE(outcome.err.find(c.said), std::string::npos) << outcome.err;
            EXPECT_FALSE(FlashWasChanged());
            EXPECT_EQ(Flash(), flash);
        }
    }
}

// A copy of the flash knows where it came from: the backup an update keeps goes back over the
// code region, not over the configuration at 0; a dump goes back where it was read, checked
// against its digest; a copy that says nothing of its place is refused unless --from says it.
TEST_F(ImageChecksTest, ACopyGoesBackWhereItCameFrom) {
    const std::string image = WriteText("code.vec", Lines(Code(0x8000))).string();
    const std::string backup = Scratch("before.bin").string();
    const Outcome updated = Run("tconctl", {"update", image, "--backup", backup, "--yes"});
    ASSERT_EQ(updated.exitCode, 0) << updated.err;
    ASSERT_NE(Flash(), flash);
    EXPECT_TRUE(fs::exists(backup + ".sha256"));
    const Outcome restored = Run("tconctl", {"restore", backup, "--yes"});
    EXPECT_EQ(restored.exitCode, 0) << restored.err;
    EXPECT_NE(restored.out.find("at 0x004000"), std::string::npos) << restored.out;
    EXPECT_EQ(Flash(), flash);

    UsePanel();
    const std::string dump = Scratch("part.bin").string();
    ASSERT_EQ(Run("tconctl", {"dump", dump, "--from", "0x6000", "--length", "0x2000"}).exitCode, 0);
    EXPECT_EQ(testsupport::ReadFileText(dump + ".sha256")
                  .rfind("# the flash from 0x006000 to "
                         "0x007FFF\n",
                         0),
              0u);
    EXPECT_EQ(Run("tconctl", {"verify", dump}).exitCode, 0);
    // Damaged, it is refused before anything is written.
    std::string bytes = testsupport::ReadFileText(dump);
    bytes[0x100] = static_cast<char>(bytes[0x100] ^ 0x40);
    WriteText("part.bin", bytes);
    const Outcome damaged = Run("tconctl", {"restore", dump, "--yes"});
    EXPECT_EQ(damaged.exitCode, 18) << damaged.err;
    EXPECT_FALSE(FlashWasChanged());
    // Without its digest file it cannot say where it goes.
    fs::remove(dump + ".sha256");
    const Outcome unplaced = Run("tconctl", {"restore", dump, "--yes"});
    EXPECT_EQ(unplaced.exitCode, 1);
    EXPECT_NE(unplaced.err.find("give --from"), std::string::npos) << unplaced.err;
    EXPECT_FALSE(FlashWasChanged());
    EXPECT_EQ(Flash(), flash);
}

// Past the end of the flash the chip's addresses wrap: a range that passes it is refused, not
// read or written at the start; and an update image is not compared as if it were a copy.
TEST_F(ImageChecksTest, RangesPastTheFlashAndImagesAsCopiesAreRefused) {
    WriteText("three.bin", std::string(0x3000, '\xA7'));
    const std::string code = WriteText("code.vec", Lines(Code(0x8000))).string();
    struct Case {
        std::vector<std::string> arguments;
        const char* said;
    };
    const std::vector<Case> cases = {
        {{"dump", Scratch("x.bin").string(), "--from", "0x10000", "--length", "0x1000"},
         "passes the end of the flash"},
        {{"dump", Scratch("x.bin").string(), "--from", "0xF000", "--length", "0x2000"},
         "passes the end of the flash"},
        {{"verify", Scratch("three.bin").string(), "--from", "0xE000"}, "runs past the end"},
        {{"restore", Scratch("three.bin").string(), "--from", "0xE000", "--yes"},
         "runs past the end"},
        {{"verify", code}, "verify --vec"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments[0] + " " + c.arguments[1]);
        const Outcome outcome = Run("tconctl", c.arguments);
        EXPECT_EQ(outcome.exitCode, 1) << outcome.err;
        EXPECT_NE(outcome.err.find(c.said), std::string::npos) << outcome.err;
        EXPECT_TRUE(panel->TraceLines().empty());
        EXPECT_FALSE(fs::exists(Scratch("x.bin")));
    }
}

}  // namespace image_checks_test
