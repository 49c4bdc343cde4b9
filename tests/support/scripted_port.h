// An AUX channel scripted transaction by transaction, with a journal of every transaction and
// every pause asked for, in order, in the AUX trace's notation ("W 040A6 7 0C 00 00 00 03 56 81",
// "R 040AD 1", "sleep 5").
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "engine/aux_port.h"
#include "platform/sleep.h"

namespace testsupport {

class ScriptedPort : public IAuxPort {
  public:
    ScriptedPort();
    ~ScriptedPort() override;

    std::int32_t Init() override;
    std::int32_t DeInit() override;
    std::int32_t NativeAux(std::int32_t direction, std::uint32_t address, std::uint8_t length,
                           std::uint8_t* buffer) override;

    // What the channel answers.
    std::int32_t initResult = 0;
    // Status register reads pop from here; when empty the TCON is idle (0x00).
    std::deque<std::uint8_t> statusBytes;
    // A register-read frame makes the next data-window read return this register's next value;
    // the last value of a register repeats. Unknown registers read 0.
    std::map<std::uint16_t, std::deque<std::uint8_t>> registerValues;
    // Data-window reads that follow no register-read frame return this byte.
    std::uint8_t dataByte = 0x5A;
    // The n-th transaction (1-based, sleeps not counted) fails with `failResult`; so do the next
    // `failCount` - 1 ones (0 = all from n on).
    int failAt = 0;
    int failCount = 1;
    std::int32_t failResult = 6;
    // Single transactions (1-based) that fail with a code of their own.
    std::map<int, std::int32_t> failures;

    std::vector<std::string> journal;
    int transactions = 0;
    int initCalls = 0;
    int deinitCalls = 0;

    // Journal entries that are transactions (no sleeps), or sleeps only.
    std::vector<std::string> Transactions() const;
    std::vector<std::string> Sleeps() const;
    int Count(const std::string& entry) const;

  private:
    std::int32_t FailureResult() const;
    std::uint8_t NextRegisterValue(std::uint16_t reg);

    platform::SleepFunction previousSleep_;
    int pendingRegister_ = -1;
};

// "R 040AD 1" / "W 040B1 3 03 ED 10": how a test writes an expected transaction.
std::string Read(std::uint32_t address, unsigned length);
std::string Write(std::uint32_t address, const std::vector<std::uint8_t>& bytes);
std::string Sleep(std::uint32_t milliseconds);

}  // namespace testsupport
