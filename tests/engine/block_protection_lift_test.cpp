// The block-protection lift: what it writes, from which pair, and when the restore happens.
#include <gtest/gtest.h>

#include <cstdio>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "engine/block_protection_lift.h"

namespace {

// Status registers that answer from a script and keep a journal: "R1", "R2", "W 80 02".
class ScriptedStatusRegisters {
  public:
    // A successful read takes one value from the front, so a case must list at least as many
    // values as it reads; a failing read takes none.
    std::deque<std::uint8_t> reads;  // status register 1, then 2, for each pair
    int failRead = 0;                // this read (1-based) fails
    bool failWrites = false;
    std::vector<std::string> journal;

    std::int32_t ReadStatusReg1(std::uint8_t& value) { return Read("R1", value); }
    std::int32_t ReadStatusReg2(std::uint8_t& value) { return Read("R2", value); }
    std::int32_t WriteStatusRegs(const std::uint8_t* pair) {
        char entry[16];
        std::snprintf(entry, sizeof entry, "W %02X %02X", pair[0], pair[1]);
        // Recorded before the result is decided, so a write that fails still shows in the journal.
        journal.push_back(entry);
        return failWrites ? 5 : 0;
    }

  private:
    std::int32_t Read(const char* which, std::uint8_t& value) {
        journal.push_back(which);
        ++readsMade_;
        // The count runs across both registers: 2 fails register 2 of the first pair, 4 that of
        // the second.
        if (readsMade_ == failRead) {
            return 5;
        }
        value = reads.front();
        reads.pop_front();
        return 0;
    }
    int readsMade_ = 0;
};

using Lift = BlockProtectionLift<ScriptedStatusRegisters>;

struct LiftCase {
    const char* name;
    std::deque<std::uint8_t> reads;
    int failRead;
    bool failWrites;
    std::function<void(Lift&)> use;  // what the owner does before the lift goes
    std::vector<std::string> journal;
};

TEST(BlockProtectionLift, WritesOnlyFromPairsReadAndPutsTheFirstPairBack) {
    const std::vector<LiftCase> cases = {
        {"unprotected: nothing written",
         {0x83, 0x02},
         0,
         false,
         [](Lift& l) {
             EXPECT_EQ(l.Read(), 0);
             EXPECT_EQ(l.Lift(), 0);
         },
         {"R1", "R2"}},
        {"protected: lifted, kept bits stay, restored on the way out",
         {0x9C, 0x02},
         0,
         false,
         [](Lift& l) {
             // The expected 0x80 is 0x9C with bits 2 to 4 cleared; bit 7 and the whole of register
             // 2 go back unchanged.
             EXPECT_EQ(l.Read(), 0);
             EXPECT_EQ(l.Lift(), 0);
         },
         {"R1", "R2", "W 80 02", "W 9C 02"}},
        {"restored once when the owner restores first",
         {0x1C, 0x00},
         0,
         false,
         [](Lift& l) {
             l.Read();
             l.Lift();
             // The journal holds a single "W 1C 00", so the destructor must not write the pair
             // again after this.
             EXPECT_EQ(l.Restore(), 0);
         },
         {"R1", "R2", "W 00 00", "W 1C 00"}},
        {"a lift that failed is still restored",
         {0x1C, 0x00},
         0,
         true,
         [](Lift& l) {
             l.Read();
             // A failed write may still have reached the chip, so the old pair is written back
             // regardless. That write fails as well here, and only its journal entry shows the
             // attempt.
             EXPECT_EQ(l.Lift(), 5);
         },
         {"R1", "R2", "W 00 00", "W 1C 00"}},
        {"unreadable register 2: nothing written",
         {0x1C},
         2,
         false,
         [](Lift& l) {
             EXPECT_EQ(l.Read(), 5);
             // Without a complete pair there is nothing sound to write back, so Lift has to
             // succeed without touching the registers, and so does the destructor.
             EXPECT_EQ(l.Lift(), 0);
         },
         {"R1", "R2"}},
        {"protection found at the second look goes back as first read",
         {0x00, 0x02, 0x1C, 0x03},
         0,
         false,
         [](Lift& l) {
             // The first pair, 0x00 0x02, needs no lift. The second, 0x1C 0x03, does, and its lift
             // keeps the fresh 0x03, yet the restore writes 0x02 because the saved pair stays the
             // first one read.
             l.Read();
             l.Lift();
             l.Read();
             l.Lift();
             EXPECT_EQ(l.Saved(), (Lift::Pair{0x00, 0x02}));
         },
         {"R1", "R2", "R1", "R2", "W 00 03", "W 00 02"}},
        {"a failed second look lifts nothing more",
         {0x9C, 0x02, 0x1C},
         4,
         false,
         [](Lift& l) {
             l.Read();
             l.Lift();
             EXPECT_EQ(l.Read(), 5);
             // Register 1 did show 0x1C, but half a pair must not lead to a write. The pair saved
             // at the first look is still restored at the end.
             EXPECT_EQ(l.Lift(), 0);
         },
         {"R1", "R2", "W 80 02", "R1", "R2", "W 9C 02"}},
    };
    for (const LiftCase& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedStatusRegisters registers;
        registers.reads = c.reads;
        registers.failRead = c.failRead;
        registers.failWrites = c.failWrites;
        {
            // The inner scope destroys the lift before the journal is compared, so the restore
            // made by its destructor is part of what is checked.
            Lift lift(registers);
            c.use(lift);
        }
        EXPECT_EQ(registers.journal, c.journal);
    }
}

}  // namespace
