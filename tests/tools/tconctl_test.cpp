// tconctl as a service technician runs it, against a simulated panel file.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "built_program.h"
#include "notebook_layouts.h"
#include "sim_panel_file.h"

namespace {

namespace fs = std::filesystem;

using Outcome = testsupport::ProgramOutcome;

// The text's chars are converted to unsigned bytes, so a value such as 0xA7 compares equal to the
// flash's own byte even where char is signed.
std::vector<std::uint8_t> FileBytes(const fs::path& file) {
    const std::string text = testsupport::ReadFileText(file);
    return {text.begin(), text.end()};
}

// A test calls UsePanel itself before Tconctl or Scratch, since both go through panel_, which is
// null until then. A second call in the same test replaces the panel, its folder and the flash
// file.
class TconctlTest : public ::testing::Test {
  protected:
    // A 64 KiB flash with known versions; the panel starts in rework mode unless a test says not.
    void UsePanel(nlohmann::json extra = nlohmann::json::object()) {
        flash.resize(0x10000);
        for (std::size_t i = 0; i < flash.size(); ++i) {
            // The first term repeats every 256 bytes, the second adds the page number, so no two
            // pages of the 64 KiB are equal: offset 0x0000 holds 0x00, 0x0100 holds 0x01 and
            // 0x1000 holds 0x10. A copy taken from the wrong page therefore shows.
            flash[i] = static_cast<std::uint8_t>(i * 7 + (i >> 8));
        }
        // Both versions are stored high byte first, and must be set after the loop, which fills
        // every byte.
        flash[0xA004] = 0x01;  // firmware version 0x0134
        flash[0xA005] = 0x34;
        flash[0x02DA] = 0x04;  // configuration version 0x0405
        flash[0x02DB] = 0x05;
        nlohmann::json panel = {{"flash", "panel.flash.bin"},
                                {"rework_mode", true},
                                {"status_reg1", 0x1C},
                                {"status_reg2", 0x02},
                                {"build_date", {{"year", 2024}, {"month", 2}, {"day", 29}}}};
        // A key in `extra` replaces the default of the same name and leaves the others:
        // {"rework_mode", false} changes only that one. A nested object such as build_date would
        // be replaced whole, not merged.
        panel.update(extra);
        // The old panel is destroyed before the new one is built; the assignment alone would
        // construct the new one while the old still existed.
        panel_.reset();
        panel_ = std::make_unique<testsupport::SimPanelFile>(panel);
        // The folder is known only once panel_ exists, so the flash is written last, under the
        // name the "flash" key gives. The stream is a temporary, closed at the end of the
        // statement, so the bytes are on file before a program runs.
        std::ofstream(panel_->folder() / "panel.flash.bin", std::ios::binary)
            .write(reinterpret_cast<const char*>(flash.data()),
                   static_cast<std::streamsize>(flash.size()));
    }

    // Each call runs the program anew, so what one call leaves for the next is what is kept in the
    // panel's files.
    Outcome Tconctl(const std::vector<std::string>& arguments) const {
        return testsupport::RunBuiltProgram("tconctl", arguments, panel_->folder());
    }

    // Only builds the path and creates nothing; an empty name gives the folder itself.
    fs::path Scratch(const std::string& name) const { return panel_->folder() / name; }

    // What the tests compare dumps with. It is copied to the file in UsePanel, so a later change
    // here does not reach the panel.
    std::vector<std::uint8_t> flash;
    std::unique_ptr<testsupport::SimPanelFile> panel_;
};

TEST_F(TconctlTest, InfoShowsWhatThePanelHolds) {
    UsePanel();
    const Outcome run = Tconctl({"info"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.err, "");
    // The whole output is compared, so a changed label, column width or order of lines fails here,
    // as does a month printed without its leading zero.
    EXPECT_EQ(run.out,
              "Graphics runtime      : Intel control library\n"
              "Panel output          : adapter 0, output 0\n"
              "Panel Self Refresh    : off\n"
              "DPCD revision         : 0x14\n"
              "Rework mode           : yes\n"
              "Firmware version      : 0x0134\n"
              "Configuration version : 0x0405\n"
              "Build date            : 2024-02-29\n"
              "Status register 1     : 0x1C\n"
              "Status register 2     : 0x02\n");

    // Outside rework mode info still succeeds, but the status register reads n/a although the
    // panel's keys still give it 0x1C.
    UsePanel({{"rework_mode", false}});
    const Outcome outside = Tconctl({"info"});
    ASSERT_EQ(outside.exitCode, 0) << outside.err;
    EXPECT_NE(outside.out.find("Rework mode           : no\n"), std::string::npos);
    EXPECT_NE(outside.out.find("Status register 1     : n/a"), std::string::npos);
}

TEST_F(TconctlTest, RegistersAreReadAndWrittenThroughTheMailbox) {
    UsePanel();
    const Outcome read = Tconctl({"read-reg", "0x02E1"});
    EXPECT_EQ(read.exitCode, 0) << read.err;
    // The values expected from 0x02E1 and 0x02E2 match the two bytes of the configuration version,
    // 0x04 and 0x05.
    EXPECT_EQ(read.out, "0x02E1 = 0x04\n");
    const Outcome readDecimal = Tconctl({"read-reg", "738"});  // 0x02E2
    EXPECT_EQ(readDecimal.out, "0x02E2 = 0x05\n");

    // The register is given in hexadecimal and the value in decimal: 90 is 0x5A. A write that
    // succeeds prints nothing.
    const Outcome write = Tconctl({"write-reg", "0x0200", "90"});
    EXPECT_EQ(write.exitCode, 0) << write.err;
    EXPECT_EQ(write.out, "");
    const auto trace = panel_->TraceLines();
    // Three bytes go out: 02 00 is the register, high byte first, and 5A the value. The line is
    // searched for anywhere in the trace, so other transfers around it do not matter.
    EXPECT_NE(std::find(trace.begin(), trace.end(), "W 040B1 3 02 00 5A ok"), trace.end());
}

TEST_F(TconctlTest, BadArgumentsAreRefusedBeforeAnyTransfer) {
    UsePanel();
    // Number cases sit just outside a limit: 0x10000 is one more than 16 bits hold, 0x100 one more
    // than a byte holds, 0x10 is not the start of a 4 KiB sector, and 0xFFF000 + 0x2000 ends at
    // 0x1001000, beyond 24-bit addresses. The others have trailing characters, a missing value, an
    // unknown command or no command at all.
    const std::vector<std::vector<std::string>> refused = {
        {"read-reg", "0x10000"},
        {"read-reg", "-1"},
        {"read-reg", "0x2E1x"},
        {"write-reg", "0x0200", "0x100"},
        {"write-reg", "0x0200"},
        {"dump", Scratch("d.bin").string(), "--from", "0x10"},
        {"dump", Scratch("d.bin").string(), "--length", "0"},
        {"dump", Scratch("d.bin").string(), "--from", "0xFFF000", "--length", "0x2000"},
        {"frobnicate"},
        {},
        // An empty name, as a script's unset variable gives: never taken as no file.
        {"dump", ""},
        {"restore", "", "--yes"},
        {"verify", ""},
        {"verify", "", "--vec"},
        {"update", "", "--yes"},
        {"update", Scratch("code.vec").string(), "--backup", "", "--yes"},
    };
    {
        // A good image, so that only the empty backup name can be what is refused.
        std::ofstream vec(Scratch("code.vec"));
        // The first two bytes are the length field, high byte first: 0x0FF8 is the 0x1000 bytes of
        // the file less 8.
        for (int i = 0; i < 0x1000; ++i) {
            char line[8];
            std::snprintf(line, sizeof line, "%02X\n",
                          i == 0   ? 0x0F
                          : i == 1 ? 0xF8
                                   : static_cast<std::uint8_t>(i * 3));
            vec << line;
        }
    }
    for (const auto& arguments : refused) {
        // Each argument is quoted in the trace, so that an empty one is visible as "" when its
        // case fails.
        std::string words;
        for (const std::string& argument : arguments) {
            words += " \"" + argument + "\"";
        }
        SCOPED_TRACE(arguments.empty() ? "(none)" : words);
        const Outcome run = Tconctl(arguments);
        EXPECT_EQ(run.exitCode, 1);
        // A refusal is exactly one line on standard error, and the search from position 0 requires
        // that line to begin with the program's name.
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
        EXPECT_EQ(run.err.rfind("tconctl: ", 0), 0u) << run.err;
    }
    // Checked once after the loop: every case used the same panel, so a transfer by any one of
    // them would be in this trace.
    EXPECT_TRUE(panel_->TraceLines().empty());
    EXPECT_FALSE(fs::exists(Scratch("d.bin")));

    const Outcome help = Tconctl({"--help"});
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_NE(help.out.find("dump"), std::string::npos);
}

// A refusal names what was wrong, in the right number.
TEST_F(TconctlTest, RefusalsAndAnswersSayWhatHappened) {
    UsePanel();
    std::vector<std::uint8_t> copy(flash.begin(), flash.begin() + 0x1000);
    // Flipping all bits makes the byte differ whatever it held. It is the only difference, which
    // the verify case needs for "in 1 byte" and for the address 0x000010.
    copy[0x10] ^= 0xFF;
    std::ofstream(Scratch("copy.bin"), std::ios::binary)
        .write(reinterpret_cast<const char*>(copy.data()),
               static_cast<std::streamsize>(copy.size()));
    struct Case {
        std::vector<std::string> arguments;
        int exitCode;
        const char* said;  // on standard error, or output for verify
    };
    // A verify that finds a difference ends with 12, apart from the 1 of a command line that was
    // refused.
    const std::vector<Case> cases = {
        {{"infos"}, 1, "there is no command 'infos' (the commands: info, "},
        {{"dump", Scratch("d.bin").string(), "--length", "0"},
         1,
         "--length 0 reads nothing: give at least one 4 KiB sector"},
        {{"verify", Scratch("copy.bin").string(), "--from", "0x0000"},
         12,
         "in 1 byte, the first at 0x000010"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments[0]);
        const Outcome run = Tconctl(c.arguments);
        EXPECT_EQ(run.exitCode, c.exitCode) << run.err;
        EXPECT_NE((run.err + run.out).find(c.said), std::string::npos) << run.err << run.out;
    }
}

// What can be known without the panel is told before it is opened: a dump whose folder cannot take
// the file, an update whose --backup names a file that exists. The panel outside rework mode sees
// nothing, so the refusal costs no SP-off wait.
TEST_F(TconctlTest, RefusalsThatNeedNoPanelComeBeforeRework) {
    UsePanel({{"rework_mode", false}});
    std::ofstream(Scratch("a-file")) << "not a folder";
    std::ofstream(Scratch("taken.bin")) << "keep me";
    {
        // A code image whose length field covers it, long enough to hold its version bytes.
        std::ofstream image(Scratch("code.vec"));
        // 0x6FF8 is 0x7000 less 8. These two bytes and the loop from 2 make 0x7000 in all, seven
        // sectors.
        image << "6F\nF8\n";
        for (int i = 2; i < 0x7000; ++i) {
            image << "5A\n";
        }
    }
    struct Case {
        // Two cases run the same command, so the trace shows this name instead of the first
        // argument.
        const char* name;
        std::vector<std::string> arguments;
        const char* said;
    };
    const std::vector<Case> cases = {
        {"dump into a folder that does not exist",
         {"dump", Scratch("gone/d.bin").string()},
         "does not exist; nothing was read"},
        {"dump into a file taken for a folder",
         {"dump", Scratch("a-file/d.bin").string()},
         "is not a folder; nothing was read"},
        {"update whose --backup exists",
         {"update", Scratch("code.vec").string(), "--backup", Scratch("taken.bin").string(),
          "--yes"},
         "exists: --backup writes a new file and never replaces one; nothing was erased"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Outcome run = Tconctl(c.arguments);
        // These refusals concern files and end with 2, where a bad command line ends with 1.
        EXPECT_EQ(run.exitCode, 2) << run.err;
        EXPECT_NE(run.err.find(c.said), std::string::npos) << run.err;
        // A dump that has to enter rework mode says so on standard error, so the absence of these
        // words shows that the refusal came first.
        EXPECT_EQ(run.err.find("rework mode"), std::string::npos) << run.err;
    }
    EXPECT_TRUE(panel_->TraceLines().empty());
    EXPECT_EQ(testsupport::ReadFileText(Scratch("taken.bin")), "keep me");
}

TEST_F(TconctlTest, DumpCopiesTheFlashAndNeverOverwritesUnlessForced) {
    UsePanel();
    const fs::path file = Scratch("dump.bin");
    const Outcome run = Tconctl({"dump", file.string()});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    // Without --from and --length the dump covers 0x0000 to 0xBFFF, not the whole 64 KiB flash.
    EXPECT_EQ(FileBytes(file), std::vector<std::uint8_t>(flash.begin(), flash.begin() + 0xC000));

    // The good dump is replaced by a short text, so that a second dump that wrote anything would
    // be noticed.
    std::ofstream(file, std::ios::trunc) << "keep me";
    const Outcome again = Tconctl({"dump", file.string()});
    EXPECT_EQ(again.exitCode, 2);
    EXPECT_EQ(testsupport::ReadFileText(file), "keep me");

    // 4096 in decimal is one sector, so the file must hold 0x4000 to 0x4FFF and nothing else.
    const Outcome forced =
        Tconctl({"dump", file.string(), "--from", "0x4000", "--length", "4096", "--force"});
    ASSERT_EQ(forced.exitCode, 0) << forced.err;
    EXPECT_EQ(FileBytes(file),
              std::vector<std::uint8_t>(flash.begin() + 0x4000, flash.begin() + 0x5000));
}

// A dump never writes through a link planted under its name, and leaves other people's files
// (one named like its temporary file included) alone.
TEST_F(TconctlTest, DumpNeverWritesThroughAPlantedLinkOrOverAnotherFile) {
    UsePanel();
    std::ofstream(Scratch("dump.bin.partial")) << "someone else's";
    // The result is empty where the system refuses to create links; the test is then skipped,
    // since there is nothing to write through.
    const auto victim = testsupport::PlantLinkToVictim(Scratch(""), "dump.bin");
    if (!victim) {
        GTEST_SKIP() << "this system does not let us create a symbolic link";
    }
    // Without --force the link counts as a file already there, and the refusal names the option
    // that would replace it.
    const Outcome refused = Tconctl({"dump", Scratch("dump.bin").string(), "--length", "4096"});
    EXPECT_EQ(refused.exitCode, 2);
    EXPECT_NE(refused.err.find("--force"), std::string::npos) << refused.err;

    const Outcome forced =
        Tconctl({"dump", Scratch("dump.bin").string(), "--length", "4096", "--force"});
    ASSERT_EQ(forced.exitCode, 0) << forced.err;
    EXPECT_EQ(testsupport::ReadFileText(*victim), "keep me");
    EXPECT_EQ(testsupport::ReadFileText(Scratch("dump.bin.partial")), "someone else's");
    // Reading dump.bin would follow a link, so the right bytes alone would not show that the link
    // was replaced by a file of its own. The victim's unchanged text is the other half of the
    // proof.
    EXPECT_FALSE(fs::is_symlink(Scratch("dump.bin")));
    EXPECT_EQ(FileBytes(Scratch("dump.bin")),
              std::vector<std::uint8_t>(flash.begin(), flash.begin() + 0x1000));
}

// A link that answers reads in halves still gives a whole copy, not one with holes of zeros.
TEST_F(TconctlTest, DumpOverALinkThatAnswersShortIsWhole) {
    // A read brings at most 8 bytes, so the rest of a longer one has to be asked for again.
    // Comparing two whole sectors with the flash shows any part left out.
    UsePanel({{"aux_read_limit", 8}});
    const Outcome run = Tconctl({"dump", Scratch("dump.bin").string(), "--length", "8192"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(FileBytes(Scratch("dump.bin")),
              std::vector<std::uint8_t>(flash.begin(), flash.begin() + 0x2000));
}

TEST_F(TconctlTest, FailedDumpLeavesNoFile) {
    // The channel dies in the middle of the second sector's pages.
    UsePanel({{"fail_aux_at", 400}});
    const fs::path file = Scratch("dump.bin");
    const Outcome run = Tconctl({"dump", file.string()});
    EXPECT_EQ(run.exitCode, 5);
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
    EXPECT_NE(run.err.find("AUX layer code 6"), std::string::npos) << run.err;
    // The line names the chip's operation that failed and where.
    EXPECT_NE(run.err.find("ReadSector 0x001000: RC_AUX (5)"), std::string::npos) << run.err;
    // The name is searched for as a part of each path, so a leftover temporary file such as
    // dump.bin.partial is caught too.
    for (const auto& entry : fs::directory_iterator(file.parent_path())) {
        EXPECT_EQ(entry.path().string().find("dump.bin"), std::string::npos) << entry.path();
    }
}

TEST_F(TconctlTest, DumpEntersReworkModeFirstAndSaysSo) {
    UsePanel({{"rework_mode", false}});
    const fs::path file = Scratch("dump.bin");
    const Outcome run = Tconctl({"dump", file.string(), "--length", "0x1000"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_NE(run.err.find("not in rework mode"), std::string::npos) << run.err;
    // The notice goes to standard error only, which leaves standard output to the command's own
    // result.
    EXPECT_EQ(run.out.find("rework mode"), std::string::npos) << run.out;
    EXPECT_EQ(FileBytes(file), std::vector<std::uint8_t>(flash.begin(), flash.begin() + 0x1000));
}

TEST_F(TconctlTest, InfoSaysWhichOutputItTookOrWhatItSaw) {
    for (const auto& layout : testsupport::NotebookLayouts()) {
        SCOPED_TRACE(layout.name);
        UsePanel(testsupport::LayoutKeys(layout));
        const Outcome run = Tconctl({"info"});
        if (layout.panelFound) {
            ASSERT_EQ(run.exitCode, 0) << run.err;
            EXPECT_NE(
                run.out.find(std::string("Panel output          : ") + layout.panelOutput + "\n"),
                std::string::npos)
                << run.out;
        } else {
            // With no panel to take, the program lists the outputs it saw and ends with 5, before
            // any transfer.
            EXPECT_EQ(run.exitCode, 5);
            EXPECT_NE(run.err.find("  adapter  output  type         attached  active  internal\n"),
                      std::string::npos)
                << run.err;
            EXPECT_NE(run.err.find("tconctl: opening the GPU AUX layer failed"), std::string::npos)
                << run.err;
            EXPECT_TRUE(panel_->TraceLines().empty());
        }
        // Holds for both kinds of layout: whether or not a panel was found, no call may have gone
        // elsewhere.
        EXPECT_EQ(testsupport::CallsElsewhere(panel_->TraceLines()), std::vector<std::string>{});
    }

    // Neither output qualifies: the first is active but not internal, the second internal but not
    // active. The list is parsed from text because a braced list holding one pair of strings would
    // become a JSON object, not an array in an array.
    UsePanel({{"adapters", nlohmann::json::parse(R"([["external-dp", "panel-inactive"]])")}});
    EXPECT_NE(
        Tconctl({"info"}).err.find("  adapter  output  type         attached  active  internal\n"
                                   "  0        0       DisplayPort  yes       yes     no\n"
                                   "  0        1       DisplayPort  yes       no      yes\n"),
        std::string::npos);
}

TEST_F(TconctlTest, PanelSelfRefreshIsOffWhileItRunsAndOnAfterwards) {
    UsePanel({{"psr", true}});
    const Outcome run = Tconctl({"info"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_NE(
        run.out.find("Panel Self Refresh    : off while tconctl runs, on again when it ends\n"),
        std::string::npos)
        << run.out;
    // The line above is only what tconctl says; this reads the panel's file after the program has
    // ended.
    EXPECT_EQ(nlohmann::json::parse(testsupport::ReadFileText(panel_->path()))["psr"], true);
}

// tconctl asks for no rights when it starts; the runtime refuses its writes without them.
TEST_F(TconctlTest, AWriteRefusedForWantOfRightsSaysHowToRunIt) {
    UsePanel({{"administrator", false}});
    const Outcome run = Tconctl({"write-reg", "0x0200", "90"});
    EXPECT_EQ(run.exitCode, 5);
    EXPECT_NE(run.err.find("ctlAUXAccess returned 0x40000006 "
                           "(CTL_RESULT_ERROR_INSUFFICIENT_PERMISSIONS)"),
              std::string::npos)
        << run.err;
    // The line break in the searched text requires the advice to end its line.
    EXPECT_NE(run.err.find("run it from an administrator prompt\n"), std::string::npos) << run.err;
}

}  // namespace

namespace {

// The notebook stays on between programs: a warm panel's TCON keeps the rework mode and SP state
// that a program left it in, a cold one starts over at each power-on, and a power cut makes any
// panel cold again. What the next program finds differs, and each program reads it as it is.
TEST_F(TconctlTest, TheNextProgramFindsWhatAWarmPanelKeptAndAColdOneForgot) {
    // Asks by running info, which is itself one more program on the panel. EXPECT is used because
    // ASSERT returns without a value, which a lambda returning bool cannot do.
    const auto inRework = [this] {
        const Outcome info = Tconctl({"info"});
        EXPECT_EQ(info.exitCode, 0) << info.err;
        return info.out.find("Rework mode           : yes\n") != std::string::npos;
    };
    for (const bool warm : {false, true}) {
        SCOPED_TRACE(warm ? "warm" : "cold");
        // Each round starts outside rework mode, so the first dump has to enter it, and what is
        // found later comes from that dump.
        UsePanel({{"rework_mode", false}, {"warm", warm}});
        // A dump enters rework mode first, SP off before it.
        const Outcome dump = Tconctl({"dump", Scratch("first.bin").string(), "--length", "0x1000"});
        ASSERT_EQ(dump.exitCode, 0) << dump.err;
        EXPECT_NE(dump.err.find("not in rework mode"), std::string::npos);
        EXPECT_EQ(inRework(), warm);
        const Outcome again =
            Tconctl({"dump", Scratch("second.bin").string(), "--length", "0x1000"});
        ASSERT_EQ(again.exitCode, 0) << again.err;
        // The second dump gives the notice again on a cold panel and stays silent on a warm one,
        // which is still in rework mode.
        EXPECT_EQ(again.err.find("not in rework mode") != std::string::npos, !warm);
    }

    // The panel must be warm here: a cold one would be out of rework mode at the next program
    // anyway, and the cut would prove nothing.
    UsePanel({{"rework_mode", false}, {"warm", true}});
    ASSERT_EQ(Tconctl({"dump", Scratch("first.bin").string(), "--length", "0x1000"}).exitCode, 0);
    panel_->Change({{"power_cut_at", 1}});
    EXPECT_EQ(Tconctl({"info"}).exitCode, 77);  // the simulator's code for a power cut
    // The cut is cleared first, so that the info run by inRework can finish and report the mode.
    panel_->Change({{"power_cut_at", nullptr}});
    EXPECT_FALSE(inRework());
}

}  // namespace
