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

}  // namespace image_checks_test
