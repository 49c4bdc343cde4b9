// Turning SP off and waiting until its status has settled, as both programs do it: the steps are
// the same register traffic, and each program's plan (engine/tcon_protocol.h) says which bit it
// sets, which byte and pauses it puts between the reads, and how long it waits.
//
// A chip here is anything with the three operations that the wait makes, each returning 0 or the
// failure that ends the wait:
//   ReadReg(std::uint16_t reg, std::uint8_t& value)
//   WriteReg(std::uint16_t reg, std::uint8_t value)
//   WriteDataByte(std::uint8_t byte)   into the data window, without a frame
// A chip that carries on over failures returns 0 for them; each read starts from a value of 0, so
// a read that failed and left its value alone counts as a clear bit and a settled status.
#pragma once

#include <cstdint>
#include <functional>

#include "engine/tcon_protocol.h"
#include "platform/sleep.h"

template <class Chip>
class SpOffWait {
  public:
    // Called after every pass with the number of passes the plan still allows.
    using PassNotification = std::function<void(std::int32_t passesLeft)>;

    SpOffWait(Chip& chip, const protocol::SpOffPlan& plan) : chip_(chip), plan_(plan) {}

    // Sets the off bit without looking at it first.
    std::int32_t Request() { return ReadAndSet(false); }

    // One step towards the bit: set it, and learn whether it reads back set.
    std::int32_t Step() {
        if (const std::int32_t r = ReadAndSet(plan_.checkBeforeWrite); r != 0 || bitSeen_) {
            return r;
        }
        if (plan_.checkBeforeWrite) {
            return 0;  // the next step's read tells
        }
        Pause(plan_.stepPauseMs);
        std::uint8_t control = 0;
        if (const std::int32_t r = DataThenRead(protocol::kSpControlReg, control); r != 0) {
            return r;
        }
        bitSeen_ = (control & plan_.offBit) != 0;
        return 0;
    }

    // Steps until the bit has been seen, reading the SP status once a pass, until it has read
    // settled kSettledReadsToEnd times in a row or the plan's passes are spent; Settled() tells
    // which. 0, or the first failure of a step.
    std::int32_t Wait(const PassNotification& notify) {
        std::int32_t settledInARow = 0;
        for (std::int32_t pass = 1; pass <= plan_.passLimit; ++pass) {
            if (!bitSeen_) {
                if (const std::int32_t r = Step(); r != 0) {
                    return r;
                }
            }
            std::uint8_t status = 0;
            if (const std::int32_t r = DataThenRead(protocol::kSpStatusReg, status); r != 0) {
                return r;
            }
            const bool counts = bitSeen_ || !plan_.countOnlyOnceSeen;
            settledInARow = counts && protocol::IsSpSettled(status) ? settledInARow + 1 : 0;
            if (notify) {
                notify(plan_.passLimit - pass);
            }
            if (settledInARow >= protocol::kSettledReadsToEnd) {
                settled_ = true;
                return 0;
            }
        }
        return 0;
    }

    bool BitSeen() const { return bitSeen_; }
    bool Settled() const { return settled_; }

  private:
    std::int32_t ReadAndSet(bool checkFirst) {
        std::uint8_t control = 0;
        const std::int32_t read = plan_.dataBeforeControlRead
                                      ? DataThenRead(protocol::kSpControlReg, control)
                                      : chip_.ReadReg(protocol::kSpControlReg, control);
        if (read != 0) {
            return read;
        }
        if (checkFirst && (control & plan_.offBit) != 0) {
            bitSeen_ = true;
            return 0;
        }
        Pause(plan_.writePauseMs);
        return chip_.WriteReg(protocol::kSpControlReg,
                              static_cast<std::uint8_t>(control | plan_.offBit));
    }

    std::int32_t DataThenRead(std::uint16_t reg, std::uint8_t& value) {
        if (const std::int32_t r = chip_.WriteDataByte(plan_.dataByte); r != 0) {
            return r;
        }
        Pause(plan_.stepPauseMs);
        return chip_.ReadReg(reg, value);
    }

    static void Pause(std::uint32_t milliseconds) {
        if (milliseconds != 0) {
            platform::SleepMilliseconds(milliseconds);
        }
    }

    Chip& chip_;
    const protocol::SpOffPlan plan_;
    bool bitSeen_ = false;
    bool settled_ = false;
};
