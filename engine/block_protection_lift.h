// The flash's block protection lifted for a rewrite and put back afterwards. The status-register
// pair as first read is what goes back, and it goes back on whichever way the owner leaves, so a
// restore is never forgotten on an early return or a failure: a panel left unprotected would stay
// so for good, since the next run would save the lifted pair and have nothing to restore.
//
// A chip here has the flash's status-register operations, each returning 0 or its failure:
//   ReadStatusReg1(std::uint8_t& value), ReadStatusReg2(std::uint8_t& value)
//   WriteStatusRegs(const std::uint8_t* pair)   status register 1, then status register 2
#pragma once

#include <array>
#include <cstdint>

#include "engine/tcon_protocol.h"

template <class Chip>
class BlockProtectionLift {
  public:
    using Pair = std::array<std::uint8_t, 2>;

    explicit BlockProtectionLift(Chip& chip) : chip_(chip) {}
    ~BlockProtectionLift() { Restore(); }
    BlockProtectionLift(const BlockProtectionLift&) = delete;
    BlockProtectionLift& operator=(const BlockProtectionLift&) = delete;

    // Reads both status registers, stopping at the first failure. The first pair read is the one
    // the restore writes; a later read only gives Lift a fresh pair.
    std::int32_t Read() {
        Pair pair{0, 0};
        haveLatest_ = false;
        if (const std::int32_t r = chip_.ReadStatusReg1(pair[0]); r != 0) {
            return r;
        }
        if (const std::int32_t r = chip_.ReadStatusReg2(pair[1]); r != 0) {
            return r;
        }
        latest_ = pair;
        haveLatest_ = true;
        if (!haveSaved_) {
            saved_ = pair;
            haveSaved_ = true;
        }
        return 0;
    }

    // When the pair last read has protection bits set, writes it with them cleared and every other
    // bit as read. Nothing is written from a pair that could not be read. From the attempt on the
    // restore is owed, since a failed write may still have changed the registers.
    std::int32_t Lift() {
        if (!haveLatest_ || (latest_[0] & protocol::flash::kBlockProtectionBits) == 0) {
            return 0;
        }
        owed_ = true;
        const Pair lifted{static_cast<std::uint8_t>(latest_[0] & protocol::flash::kKeptStatusBits),
                          latest_[1]};
        return chip_.WriteStatusRegs(lifted.data());
    }

    // Writes the saved pair back now if a lift was attempted: 0, or the write's failure. Nothing
    // is owed afterwards.
    std::int32_t Restore() {
        if (!owed_) {
            return 0;
        }
        owed_ = false;
        return chip_.WriteStatusRegs(saved_.data());
    }

    // Makes `pair` the one the restore writes, and owes the restore: a journal's pair, as a run
    // before this one first read it, which may have lifted the protection and never put it back.
    void OweRestoreOf(const Pair& pair) {
        saved_ = pair;
        haveSaved_ = true;
        owed_ = true;
    }

    // The owner wrote the saved pair back itself: nothing is owed.
    void Settled() { owed_ = false; }
    // The registers are as a journal's pass first read them again: the next read is a first read.
    void ReadAfresh() {
        haveSaved_ = false;
        owed_ = false;
    }

    // The pair as first read, and as last read.
    const Pair& Saved() const { return saved_; }
    const Pair& Latest() const { return latest_; }
    bool Owed() const { return owed_; }

  private:
    Chip& chip_;
    Pair saved_{0, 0};
    Pair latest_{0, 0};
    bool haveSaved_ = false;
    bool haveLatest_ = false;
    bool owed_ = false;
};
