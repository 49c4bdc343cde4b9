// The guarded pass over a scripted chip, journal and machine hold: the calls it makes in each
// case, in order, and what a cut after any one of them leaves: the flash and the status registers
// as first read, or the pass complete and protected, once a recover or the same pass again has run.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "engine/guarded_pass.h"

namespace {

using protocol::flash::kSectorSize;
using Bytes = std::vector<std::uint8_t>;

// The pass covers 0x4000 to 0x5FFF, two sectors of 0x1000 bytes. The sectors below it, 0x0000 to
// 0x3FFF, are what a panel is identified by, so a pass over this range leaves the identity
// unchanged.
constexpr std::uint32_t kBase = 0x4000;
constexpr std::uint32_t kSectors = 2;
// Any value but 0 counts as a failure to the callers here; 0 is success.
constexpr std::int32_t kFailed = 5;

// Everything a pass touches, with one log of calls and one count that a cut is made at: from the
// cut on, every call fails and changes nothing, as if the power had gone.
struct World {
    // The default content is neither erased flash (0xFF) nor the test image, so an untouched, an
    // erased and a programmed sector can be told apart.
    Bytes flash = Bytes(0x10000, 0x00);
    // The protection bits are those under the mask 0x7C: 0x9C has 0x1C of them set, and lifting
    // clears them to leave 0x80. The second register keeps 0x02 throughout, since the pair is
    // written together.
    std::array<std::uint8_t, 2> status{0x9C, 0x02};
    bool ignoresLift = false;  // the chip's write-protect pin holds the protection
    std::optional<Bytes> edid;
    std::map<std::string, FlashBackup> journals;  // by the panel's identity digest
    bool keepsPrevious = false;                   // a previous state is kept beside them
    std::map<std::string, FlashBackup> previous;  // by the same key
    PowerVerdict power = PowerVerdict::kEnough;
    bool keepFails = false;
    bool dropFails = false;
    // Compared with a count that is raised before the comparison and so starts at 1; 0 therefore
    // means that no erase fails by script.
    int failEraseAt = 0;  // the nth erase fails (1-based)
    std::vector<std::string> log;
    // Compared with the length of the log, so clearing the log without resetting this would grant
    // a new allowance of calls.
    int cutAfter = -1;  // calls allowed; -1 never cut

    // A refused call is not logged, so the log stays at the limit and the calls after it are
    // refused too. With cutAfter at 3, three calls succeed and the fourth fails, as do those that
    // follow.
    bool Call(const std::string& entry) {
        if (cutAfter >= 0 && static_cast<int>(log.size()) >= cutAfter) {
            return false;
        }
        // Logged before the caller changes anything, and the caller goes on to make its change.
        // The cut thus falls between two calls: the last one logged has taken full effect.
        log.push_back(entry);
        return true;
    }
    // Six hex digits, so 0x4000 read as a sector gives "S 004000"; the expected lists below must
    // use the same form.
    static std::string At(const char* what, std::uint32_t address) {
        char text[24];
        std::snprintf(text, sizeof text, "%s %06X", what, address);
        return text;
    }
    // One journal per panel and backup, as the journals' file names have it.
    static std::string Key(const FlashBackup& backup) {
        // The checksum of the backed-up bytes is part of the key, so two backups of one panel with
        // different content are separate entries. Stage and base are not part of it: marking a
        // backup with a new stage replaces its entry instead of adding one.
        return std::string(backup.panel.sinkId.begin(), backup.panel.sinkId.end()) +
               std::string(backup.panel.edidId.begin(), backup.panel.edidId.end()) +
               std::to_string(Crc32(backup.bytes.data(), backup.bytes.size()));
    }
    // Counts attempts, refused ones included, and outlives a single pass; a test that runs two
    // passes on one world resets it in between.
    int erases = 0;
};

// Stands in for the register access that GuardedPass takes as a template argument, so it matches
// by method names and not through an interface. It holds no state of its own: a new instance over
// the same World sees what the last one left, as a restarted program would.
class Registers {
  public:
    explicit Registers(World& w) : w_(w) {}
    std::int32_t ReadStatusReg1(std::uint8_t& v) { return Read("R1", v, w_.status[0]); }
    std::int32_t ReadStatusReg2(std::uint8_t& v) { return Read("R2", v, w_.status[1]); }
    std::int32_t WriteStatusRegs(const std::uint8_t* pair) {
        char entry[16];
        std::snprintf(entry, sizeof entry, "W %02X %02X", pair[0], pair[1]);
        if (!w_.Call(entry)) {
            return kFailed;
        }
        // When the lift is ignored, protection bits already set stay set: writing 0x80 over 0x9C
        // gives 0x80 | 0x1C = 0x9C. The write still reports success, so the pass can learn of it
        // only by reading the registers back.
        w_.status = {
            w_.ignoresLift ? static_cast<std::uint8_t>(pair[0] | (w_.status[0] & 0x7C)) : pair[0],
            pair[1]};
        return 0;
    }

  private:
    // On a cut the caller's variable is left as it was, so the return code has to be checked
    // before the value is used.
    std::int32_t Read(const char* entry, std::uint8_t& v, std::uint8_t value) {
        if (!w_.Call(entry)) {
            return kFailed;
        }
        v = value;
        return 0;
    }
    World& w_;
};

class Chip {
  public:
    explicit Chip(World& w) : w_(w) {}
    // Address and length are not logged, and the answer is the same bytes for any address, so
    // scripted panels do not differ in their sink identification. Tests tell panels apart by flash
    // content or EDID instead.
    std::int32_t ReadDpcd(std::uint32_t, std::uint8_t length, std::uint8_t* buffer) {
        if (!w_.Call("D")) {
            return kFailed;
        }
        std::fill_n(buffer, length, 0x42);
        return 0;
    }
    std::int32_t ReadSector(std::uint32_t address, std::uint8_t* buffer) {
        if (!w_.Call(World::At("S", address))) {
            return kFailed;
        }
        std::copy_n(w_.flash.begin() + address, kSectorSize, buffer);
        return 0;
    }
    std::int32_t EraseSector(std::uint32_t address) {
        // The count goes up first, even for a refused erase. A scripted failure stops before Call,
        // so it leaves no log entry and the sector keeps its bytes.
        if (++w_.erases == w_.failEraseAt || !w_.Call(World::At("E", address))) {
            return kFailed;
        }
        // The sector is blank from here until it is programmed; a cut between the two leaves 0xFF
        // in it, a state that recovery must accept as left by the pass.
        std::fill_n(w_.flash.begin() + address, kSectorSize, 0xFF);
        return 0;
    }
    std::int32_t ProgramSector(std::uint32_t address, const std::uint8_t* data) {
        if (!w_.Call(World::At("P", address))) {
            return kFailed;
        }
        // The data replaces whatever the sector held. That an erase came first is checked by the
        // order of the logged calls, not by the resulting bytes.
        std::copy_n(data, kSectorSize, w_.flash.begin() + address);
        return 0;
    }
    // Neither logged nor subject to the cut, so reading the EDID does not show in the expected
    // calls or shift the cut points.
    std::optional<Bytes> PanelEdid() { return w_.edid; }
    std::string Where() const { return "scripted"; }

  private:
    World& w_;
};

// The previous states beside the journals, each call logged with " previous".
class PreviousStates : public IFlashJournal {
  public:
    explicit PreviousStates(World& w) : w_(w) {}
    // An empty list can mean that nothing is kept or that the call was cut; the error text is what
    // tells the two apart.
    std::vector<FlashBackup> AllReadable(std::string& error) override {
        std::vector<FlashBackup> all;
        if (!w_.Call("List previous")) {
            error = "cut";
            return all;
        }
        for (const auto& [key, backup] : w_.previous) {
            all.push_back(backup);
        }
        return all;
    }
    bool Keep(const FlashBackup& backup, std::string& error) override {
        if (!w_.Call("Keep previous")) {
            error = "cut";
            return false;
        }
        w_.previous[World::Key(backup)] = backup;
        return true;
    }
    bool Mark(const FlashBackup& backup, std::string& error) override {
        // Logged as "Keep previous" too, as it goes through the same call.
        return Keep(backup, error);
    }
    bool Drop(const FlashBackup& backup, std::string& error) override {
        if (!w_.Call("Drop previous")) {
            error = "cut";
            return false;
        }
        w_.previous.erase(World::Key(backup));
        return true;
    }
    std::string Where(const FlashBackup& backup) const override { return World::Key(backup); }

  private:
    World& w_;
};

class Journal : public IFlashJournal {
  public:
    explicit Journal(World& w) : w_(w), previous_(w) {}
    // Null by default, so that the tests with exact call lists see no calls to a second store. The
    // pointer is to a member and is valid for as long as this journal exists.
    IFlashJournal* PreviousStates() override { return w_.keepsPrevious ? &previous_ : nullptr; }
    std::vector<FlashBackup> AllReadable(std::string& error) override {
        std::vector<FlashBackup> all;
        if (!w_.Call("List")) {
            error = "cut";
            return all;
        }
        for (const auto& [key, backup] : w_.journals) {
            all.push_back(backup);
        }
        return all;
    }
    bool Keep(const FlashBackup& backup, std::string& error) override {
        // A scripted failure is decided before Call and so is not logged: the expected calls of
        // that case end with the last sector read, without a "Keep".
        if (w_.keepFails || !w_.Call("Keep")) {
            error = "not kept";
            return false;
        }
        w_.journals[World::Key(backup)] = backup;
        return true;
    }
    bool Mark(const FlashBackup& backup, std::string& error) override {
        // The stage goes into the log, so the tests can check that a journal is marked verified or
        // put back before the protection returns and the journal is dropped.
        const char* stage = backup.stage == JournalStage::kVerified  ? "Mark verified"
                            : backup.stage == JournalStage::kPutBack ? "Mark put back"
                                                                     : "Mark kept";
        if (!w_.Call(stage)) {
            error = "cut";
            return false;
        }
        // Bytes and panel are unchanged between Keep and Mark, so the key is the same and the
        // entry is replaced with its new stage.
        w_.journals[World::Key(backup)] = backup;
        return true;
    }
    bool Drop(const FlashBackup& backup, std::string& error) override {
        // As with Keep, a scripted failure is not logged and the entry stays, which lets a test
        // look at the stage it was left with.
        if (w_.dropFails || !w_.Call("Drop")) {
            error = "not removed";
            return false;
        }
        w_.journals.erase(World::Key(backup));
        return true;
    }
    std::string Where(const FlashBackup&) const override { return "the journal"; }

  private:
    World& w_;
    // The word class is needed: inside Journal the plain name PreviousStates finds the method
    // above, which hides the class of the same name.
    class PreviousStates previous_;
};

// Its entries go straight into the log without Call, so they are not refused after a cut. They do
// count toward the log's length, which is why the passes that are cut by number run without a
// hold.
class Hold : public IMachineHold {
  public:
    explicit Hold(World& w) : w_(w) {}
    PowerReading ReadPower() override {
        w_.log.push_back("Power");
        return {w_.power, "on battery at 3 %"};
    }
    void Take() override { w_.log.push_back("Take"); }
    void LetGo() override { w_.log.push_back("LetGo"); }
    std::string Notes() const override { return {}; }

  private:
    World& w_;
};

using Pass = GuardedPass<Registers, Chip>;

// The machine is held from before the first status-register write or erase until the pass has
// ended: taken once, let go last, on every way out.
void ExpectHeldAround(const std::vector<std::string>& log) {
    // Gives log.end() when no entry matches; the comparisons below rely on that.
    const auto first = [&](const char* prefix) {
        return std::find_if(log.begin(), log.end(),
                            [&](const std::string& entry) { return entry.starts_with(prefix); });
    };
    const auto take = first("Take");
    // The earlier of the first register write and the first erase, or log.end() if there was
    // neither.
    const auto writes = std::min(first("W "), first("E "));
    if (writes != log.end()) {
        // If the machine was not taken at all, take is log.end(), which is not before any entry,
        // so this fails as it should.
        EXPECT_LT(take, writes) << "written before the machine was held";
    }
    if (take != log.end()) {
        EXPECT_EQ(std::count(log.begin(), log.end(), "Take"), 1);
        EXPECT_EQ(log.back(), "LetGo");
        EXPECT_EQ(std::count(log.begin(), log.end(), "LetGo"), 1);
    } else {
        // A pass that ends before taking the machine, as on too little power, must not let go of
        // it either.
        EXPECT_EQ(std::count(log.begin(), log.end(), "LetGo"), 0);
    }
}

// Byte 0 is 3, byte 1 is 10, and byte 37 is 262, which wraps to 6. The pattern repeats every 256
// bytes, so both sectors get the same content and are told apart by the addresses in the log.
Bytes Image() {
    Bytes image(kSectors * kSectorSize);
    for (std::size_t i = 0; i < image.size(); ++i) {
        image[i] = static_cast<std::uint8_t>(i * 7 + 3);
    }
    return image;
}

// A pass as the programs make one: begun, each sector erased, programmed and read back, ended; a
// sector that the backup found holding its bytes already is left alone, as tconctl leaves it.
PassOutcome RunPass(World& w, IMachineHold* hold, std::string* notes = nullptr) {
    // Registers, chip, journal and pass are built anew for each run, while the World stays.
    // Running this twice on one World is therefore like restarting the program after a cut: only
    // flash, status registers and stored journals carry over.
    Registers registers(w);
    Chip chip(w);
    Journal journal(w);
    const Bytes image = Image();
    Pass pass(registers, chip, journal, hold);
    PassPlan plan;
    plan.program = "test";
    plan.base = kBase;
    plan.sectors = kSectors;
    // The plan holds a bare pointer, so the image has to outlive the pass; it is declared before
    // it for that reason.
    plan.image = image.data();
    if (!pass.Begin(plan)) {
        if (notes != nullptr) {
            *notes = pass.Notes() + "|" + pass.Why();
        }
        // End is called even when Begin refused, since it gives the outcome and Begin may already
        // have taken the machine or lifted the protection. The notes are copied before End here,
        // but after it on the normal way out.
        return pass.End(false);
    }
    bool verified = true;
    Bytes seen(kSectorSize);
    // Stops at the first sector that fails; later sectors are not touched, and End(false) deals
    // with those already written.
    for (std::uint32_t i = 0; i < kSectors && verified; ++i) {
        const std::uint32_t at = kBase + i * kSectorSize;
        if (pass.AlreadyHolds(i)) {
            continue;
        }
        // The erase goes through the pass, while programming and reading back go straight to the
        // chip. The chain stops at the first failure, so a failed erase is not followed by a
        // program of that sector.
        verified = pass.EraseSector(at) == 0 &&
                   chip.ProgramSector(at, image.data() + i * kSectorSize) == 0 &&
                   chip.ReadSector(at, seen.data()) == 0 &&
                   std::equal(seen.begin(), seen.end(), image.begin() + i * kSectorSize);
    }
    // True leads to the verified mark, the protection put back and the journal dropped; false
    // makes the pass write the backup back first.
    const PassOutcome outcome = pass.End(verified);
    if (notes != nullptr) {
        *notes = pass.Notes() + "|" + pass.Why();
    }
    return outcome;
}

std::vector<std::string> Calls(std::initializer_list<std::vector<std::string>> parts) {
    std::vector<std::string> all;
    for (const auto& part : parts) {
        all.insert(all.end(), part.begin(), part.end());
    }
    return all;
}

// What tells the panel apart over these sectors: the sink's identification and the untouched
// configuration region.
const std::vector<std::string> kIdentity = {"D", "S 000000", "S 001000", "S 002000", "S 003000"};
// Eleven calls: three to list the journals and read the registers, five for the identity, two
// sector reads and the Keep. The cut in the waiting-journal test is counted from this length. It
// uses kIdentity, so it must stay defined after it.
const std::vector<std::string> kBackup =
    Calls({{"List", "R1", "R2"}, kIdentity, {"S 004000", "S 005000", "Keep"}});
const std::vector<std::string> kWrite = {"E 004000", "P 004000", "S 004000",
                                         "E 005000", "P 005000", "S 005000"};

// One scripted pass: how the world is set up, whether a hold is given (without one, no Power, Take
// or LetGo is expected), and the outcome, the exact log and whether a journal remains.
struct PassCase {
    const char* name;
    std::function<void(World&)> arrange;
    bool withHold;
    PassOutcome outcome;
    std::vector<std::string> calls;
    bool journalAfter;
};

TEST(GuardedPass, MakesItsCallsInOrderAndSaysWhatHappened) {
    // In the failing-erase case the first sector is written, then the erase of 0x5000 is refused
    // and not logged. The put-back reads 0x4000 and finds it changed, so it erases, programs and
    // reads it back; 0x5000 still holds its old bytes, so one read is enough for it.
    const std::vector<PassCase> cases = {
        {"protected: lifted, read back, marked verified, protection back, then dropped",
         [](World&) {}, true, PassOutcome::kVerified,
         Calls({{"Power"},
                kBackup,
                {"Take", "W 80 02", "R1", "R2"},
                kWrite,
                {"Mark verified", "W 9C 02", "R1", "Drop", "LetGo"}}),
         false},
        {"unprotected: no status register written",
         [](World& w) {
             // 0x83 & 0x7C is 0: other bits are set but no protection bit, so there is nothing to
             // lift or to put back.
             w.status = {0x83, 0x02};
         },
         false, PassOutcome::kVerified, Calls({kBackup, kWrite, {"Mark verified", "Drop"}}), false},
        {"too little power: nothing read at all",
         [](World& w) { w.power = PowerVerdict::kTooLow; },
         true,
         PassOutcome::kPowerTooLow,
         {"Power"},
         false},
        {"a journal that cannot be kept: nothing erased, nothing written",
         [](World& w) { w.keepFails = true; }, true, PassOutcome::kNotStarted,
         Calls({{"Power", "List", "R1", "R2"}, kIdentity, {"S 004000", "S 005000"}}), false},
        {"a lift the chip ignores: not started, the pair written back and read",
         [](World& w) { w.ignoresLift = true; }, false, PassOutcome::kNotStarted,
         Calls({kBackup, {"W 80 02", "R1", "R2", "W 9C 02", "R1", "Drop"}}), false},
        {"an erase that fails: put back, marked, protection back, dropped",
         [](World& w) { w.failEraseAt = 2; }, false, PassOutcome::kPutBack,
         Calls({kBackup,
                {"W 80 02", "R1", "R2", "E 004000", "P 004000", "S 004000", "S 004000", "E 004000",
                 "P 004000", "S 004000", "S 005000", "Mark put back", "W 9C 02", "R1", "Drop"}}),
         false},
        {"a panel that holds the image already: nothing erased, and verified all the same",
         [](World& w) {
             // The journal is still kept and the protection still lifted here; the match only
             // spares the erases and programs.
             const Bytes image = Image();
             std::copy(image.begin(), image.end(), w.flash.begin() + kBase);
         },
         true, PassOutcome::kVerified,
         Calls(
             {{"Power"},
              kBackup,
              {"Take", "W 80 02", "R1", "R2", "Mark verified", "W 9C 02", "R1", "Drop", "LetGo"}}),
         false},
        {"one sector that holds its bytes already: only the other is erased",
         [](World& w) {
             const Bytes image = Image();
             std::copy_n(image.begin(), kSectorSize, w.flash.begin() + kBase);
         },
         false, PassOutcome::kVerified,
         Calls({kBackup,
                {"W 80 02", "R1", "R2", "E 005000", "P 005000", "S 005000", "Mark verified",
                 "W 9C 02", "R1", "Drop"}}),
         false},
        {"a verified pass whose journal cannot be removed: told, and marked verified",
         [](World& w) { w.dropFails = true; }, false, PassOutcome::kVerified,
         Calls({kBackup, {"W 80 02", "R1", "R2"}, kWrite, {"Mark verified", "W 9C 02", "R1"}}),
         true},
    };
    for (const PassCase& c : cases) {
        SCOPED_TRACE(c.name);
        World w;
        c.arrange(w);
        // Taken after arrange, which may have changed the registers; they must read the same at
        // the end whatever the outcome, refused lifts and failed erases included.
        const auto firstRead = w.status;
        Hold hold(w);
        EXPECT_EQ(RunPass(w, c.withHold ? &hold : nullptr), c.outcome);
        EXPECT_EQ(w.log, c.calls);
        if (c.withHold) {
            ExpectHeldAround(w.log);
        }
        EXPECT_EQ(!w.journals.empty(), c.journalAfter);
        if (c.journalAfter) {
            EXPECT_EQ(w.journals.begin()->second.stage, JournalStage::kVerified);
        }
        EXPECT_EQ(w.status, firstRead);
    }
}

// What a journal left for this panel makes of the next pass.
TEST(GuardedPass, DealsWithAWaitingJournalFirst) {
    struct Case {
        const char* name;
        std::function<void(World&, FlashBackup&)> leave;  // changes the journal a cut left
        PassOutcome outcome;
        std::vector<std::string> startsWith;
        const char* noteHas;
        bool journalAfter;
    };
    // In the first case the cut pass wrote 0x4000 but not 0x5000. The put-back therefore rewrites
    // the first sector, only reads the second, restores the registers and drops the old journal;
    // the last R1 and R2 belong to the new pass, starting on restored flash.
    const std::vector<Case> cases = {
        {"kept, same sectors: put back first, its bytes the backup", [](World&, FlashBackup&) {},
         PassOutcome::kVerified,
         Calls({{"List"},
                kIdentity,
                {"S 004000", "S 005000", "R1", "R2", "S 004000", "E 004000", "P 004000", "S 004000",
                 "S 005000", "Mark put back", "W 9C 02", "R1", "Drop", "R1", "R2"}}),
         "was put back first", false},
        {"verified: only its status registers go back, nothing rewritten",
         [](World&, FlashBackup& j) { j.stage = JournalStage::kVerified; }, PassOutcome::kVerified,
         Calls(
             {{"List"}, kIdentity, {"S 004000", "S 005000", "W 9C 02", "R1", "Drop", "R1", "R2"}}),
         "had ended", false},
        {"kept over other sectors: refused, its protection back, the journal left",
         [](World&, FlashBackup& j) { j.base = 0x6000; }, PassOutcome::kNotStarted,
         Calls({{"List"}, kIdentity, {"S 006000", "S 007000", "R1", "R2", "W 9C 02", "R1"}}),
         "run tconctl recover first", true},
        {"a panel whose flash its pass cannot have left: another panel's, left alone",
         [](World& w, FlashBackup&) {
             // At 0x4010 the backup holds 0x01 and the image 0x73 (0x10 * 7 + 3 = 115), and an
             // erased byte would be 0xFF. 0x77 is none of them, so the journal's pass cannot have
             // left this flash.
             w.flash[kBase + 0x10] = 0x77;
             // Another panel would not have had its protection lifted by that pass, so the
             // register is set back by hand; the check at the end expects 0x9C.
             w.status[0] = 0x9C;
         },
         PassOutcome::kVerified,
         Calls({{"List"},
                kIdentity,
                {"S 004000", "S 005000", "R1", "R2"},
                kIdentity,
                {"S 004000", "S 005000", "Keep"}}),
         "another panel's, left alone", true},
        {"a panel whose EDID differs: not this panel's, not even looked at",
         [](World& w, FlashBackup& j) {
             // The journal now names an EDID, and the panel shows a different one. That alone
             // rules it out, so the expected calls go from the identity straight to the registers
             // without reading the journal's sectors.
             j.panel.edidRead = true;
             j.panel.edidId[4] = 0x11;
             Bytes edid = {0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00};
             edid.resize(128, 0x00);
             w.edid = edid;
             w.status[0] = 0x9C;
         },
         PassOutcome::kVerified, Calls({{"List"}, kIdentity, {"R1", "R2"}}), "", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        World w;
        for (std::size_t i = 0; i < w.flash.size(); ++i) {
            // Each run of 16 bytes holds one value, so 0x4000 starts with 0x00 and 0x4010 with
            // 0x01; a sector put back can be told from a blank or uniform one.
            w.flash[i] = static_cast<std::uint8_t>(i >> 4);
        }
        const Bytes before = w.flash;
        // A pass cut after its first sector was written, the protection still lifted.
        w.cutAfter = static_cast<int>(kBackup.size()) + 6;
        // Allows 17 calls: the eleven of the backup, the lift with its two reads, then erase,
        // program and read of the first sector. The put-back that the pass then attempts is
        // refused as well, so the journal stays and the register stays at 0x80.
        RunPass(w, nullptr);
        ASSERT_EQ(w.journals.size(), 1u);
        ASSERT_EQ(w.status[0], 0x80);
        FlashBackup journal = w.journals.begin()->second;
        // Taken out and stored again under a newly computed key, because a case may change the
        // panel's identity, which is part of the key.
        w.journals.clear();
        c.leave(w, journal);
        w.journals[World::Key(journal)] = journal;
        w.cutAfter = -1;
        // The second pass is checked from its first call on, so the calls of the cut one must go.
        w.log.clear();
        std::string notes;
        Hold hold(w);
        EXPECT_EQ(RunPass(w, &hold, &notes), c.outcome);
        // Has to come before the hold's entries are removed from the log below.
        ExpectHeldAround(w.log);
        // The power is read before anything else; the rest is the chip's and the journal's.
        ASSERT_FALSE(w.log.empty());
        EXPECT_EQ(w.log.front(), "Power");
        std::erase_if(w.log, [](const std::string& entry) {
            return entry == "Power" || entry == "Take" || entry == "LetGo";
        });
        // Keeps the range taken from the log below within its bounds; a log that is too short ends
        // the test here.
        ASSERT_GE(w.log.size(), c.startsWith.size());
        EXPECT_EQ(
            std::vector<std::string>(
                w.log.begin(), w.log.begin() + static_cast<std::ptrdiff_t>(c.startsWith.size())),
            c.startsWith)
            << ::testing::PrintToString(w.log);
        EXPECT_NE(notes.find(c.noteHas), std::string::npos) << notes;
        EXPECT_EQ(w.journals.size(), c.journalAfter ? 1u : 0u);
        EXPECT_EQ(w.status[0], 0x9C);
        if (c.outcome == PassOutcome::kVerified) {
            const Bytes image = Image();
            EXPECT_TRUE(std::equal(image.begin(), image.end(), w.flash.begin() + kBase));
        } else {
            EXPECT_EQ(w.status, (std::array<std::uint8_t, 2>{0x9C, 0x02}));
        }
        (void)before;
    }
}

// A cut after every call of a pass, the ones of its own put-back included, then a recover or the
// same pass again: the flash and the status registers as first read, or the pass complete and
// protected; no journal afterwards.
TEST(GuardedPass, EveryCutIsRecoveredOrFinished) {
    // 0 cuts a pass that would succeed; 2 fails the second erase, so the cuts also fall inside the
    // pass's own put-back.
    for (const int failEraseAt : {0, 2}) {
        World clean;
        clean.failEraseAt = failEraseAt;
        clean.keepsPrevious = true;
        RunPass(clean, nullptr);
        // A pass put back keeps no previous state; a verified one keeps the flash before it.
        ASSERT_EQ(clean.previous.size(), failEraseAt == 0 ? 1u : 0u);
        // Counted from an uncut run, so calls added to the pass are covered without a change here.
        // Both ends are included: 0 refuses the first call, and a cut at the full count refuses
        // none.
        const int calls = static_cast<int>(clean.log.size());
        for (int cut = 0; cut <= calls; ++cut) {
            for (const bool recover : {true, false}) {
                SCOPED_TRACE("erase failing " + std::to_string(failEraseAt) + ", cut after " +
                             std::to_string(cut) + (recover ? ", recover" : ", again"));
                World w;
                w.failEraseAt = failEraseAt;
                w.keepsPrevious = true;
                const Bytes before = w.flash;
                const auto status = w.status;
                w.cutAfter = cut;
                RunPass(w, nullptr);
                // The power is back and the erase fault gone before the second run; the log need
                // not be cleared, since -1 turns the limit off.
                w.cutAfter = -1;
                w.failEraseAt = 0;
                w.erases = 0;
                if (recover) {
                    Registers registers(w);
                    Chip chip(w);
                    Journal journal(w);
                    const JournalLook look = FindPanelJournal(chip, journal);
                    // A journal that exists must be recognised as this panel's whatever state the
                    // cut left the flash in. Without one, the cut came before Keep or after Drop,
                    // and there is nothing to settle.
                    EXPECT_EQ(look.mine.has_value(), !w.journals.empty());
                    if (look.mine) {
                        const SettleOutcome settled =
                            SettleJournal(registers, chip, journal, *look.mine, false);
                        EXPECT_TRUE(settled.done) << settled.failure;
                    }
                } else {
                    // Running the pass again must finish it, even where the first run was already
                    // putting the flash back.
                    EXPECT_EQ(RunPass(w, nullptr), PassOutcome::kVerified);
                }
                EXPECT_EQ(w.status, status);
                EXPECT_TRUE(w.journals.empty());
                const Bytes image = Image();
                // Compares the whole flash, so a change outside the two sectors would show too.
                const bool asBefore = w.flash == before;
                const bool complete =
                    std::equal(image.begin(), image.end(), w.flash.begin() + kBase);
                // A recover may end either way, depending on whether the cut pass had got as far
                // as being verified; a repeated pass has to end with the image in place.
                EXPECT_TRUE(recover ? asBefore || complete : complete);
                // A previous state of this panel, when one is kept, is the flash before the pass,
                // and only once the pass is complete: a rollback never writes anything else.
                Chip chip(w);
                Journal journal(w);
                // Looked up with the same search as the journals, so a previous state has to match
                // the panel as it is now, not merely be stored.
                const JournalLook previous = FindPanelJournal(chip, *journal.PreviousStates());
                if (previous.mine) {
                    EXPECT_TRUE(complete);
                    EXPECT_TRUE(std::equal(previous.mine->bytes.begin(), previous.mine->bytes.end(),
                                           before.begin() + kBase));
                    EXPECT_EQ(previous.mine->status, status);
                }
                // Running the pass twice must not leave a second previous state beside the first.
                EXPECT_LE(w.previous.size(), 1u);
            }
        }
    }
}

}  // namespace
