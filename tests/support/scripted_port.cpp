/*
 * Answers AUX transactions from a script that the test fills in, and writes transactions and
 * pauses into one journal. NativeAux counts and journals a call, then asks FailureResult whether
 * it fails, and answers it only if not. A register read takes two calls: a frame written to the
 * command window names the register, and a later one-byte read of the data window returns its
 * value. While the object lives, the platform's sleep function is replaced by one that only adds a
 * journal entry.
 */
#include "scripted_port.h"

#include <algorithm>
#include <cstdio>

namespace testsupport {
namespace {

constexpr std::uint32_t kCommandWindow = 0x40A6;
constexpr std::uint32_t kStatus = 0x40AD;
constexpr std::uint32_t kDataWindow = 0x40B1;

std::string Hex(std::uint32_t value, int digits) {
    char text[16];
    // `digits` is a minimum width filled with zeros: 0x40A6 with 5 digits gives "040A6".
    std::snprintf(text, sizeof text, "%0*X", digits, value);
    return text;
}

}  // namespace

std::string Read(std::uint32_t address, unsigned length) {
    return "R " + Hex(address, 5) + " " + std::to_string(length);
}

std::string Write(std::uint32_t address, const std::vector<std::uint8_t>& bytes) {
    std::string entry = "W " + Hex(address, 5) + " " + std::to_string(bytes.size());
    for (const std::uint8_t byte : bytes) {
        entry += " " + Hex(byte, 2);
    }
    return entry;
}

std::string Sleep(std::uint32_t milliseconds) {
    return "sleep " + std::to_string(milliseconds);
}

ScriptedPort::ScriptedPort() {
    // The function holds `this`, so the destructor must put the previous one back. Ports that
    // overlap must go in reverse order of creation, or the function of a dead port would be
    // restored.
    previousSleep_ = platform::ReplaceSleepForTesting(
        [this](std::uint32_t milliseconds) { journal.push_back(Sleep(milliseconds)); });
}

ScriptedPort::~ScriptedPort() {
    platform::ReplaceSleepForTesting(previousSleep_);
}

std::int32_t ScriptedPort::Init() {
    ++initCalls;
    return initResult;
}

std::int32_t ScriptedPort::DeInit() {
    ++deinitCalls;
    return 0;
}

std::int32_t ScriptedPort::FailureResult() const {
    // An entry here wins over the failAt run; an entry of 0 lets its transaction succeed in the
    // middle of a run.
    if (const auto found = failures.find(transactions); found != failures.end()) {
        return found->second;
    }
    // With failAt 3 and failCount 2, transactions 3 and 4 fail and 5 succeeds. A failAt of 0 turns
    // the run off.
    const bool inRun = failAt > 0 && transactions >= failAt &&
                       (failCount == 0 || transactions < failAt + failCount);
    return inRun ? failResult : 0;
}

std::uint8_t ScriptedPort::NextRegisterValue(std::uint16_t reg) {
    auto found = registerValues.find(reg);
    if (found == registerValues.end() || found->second.empty()) {
        return 0;
    }
    const std::uint8_t value = found->second.front();
    // The last value stays in the queue: {1, 2} answers 1, 2, 2 and so on.
    if (found->second.size() > 1) {
        found->second.pop_front();
    }
    return value;
}

std::int32_t ScriptedPort::NativeAux(std::int32_t direction, std::uint32_t address,
                                     std::uint8_t length, std::uint8_t* buffer) {
    // Counted before the failure check, so the first call is number 1, and a failing call is
    // counted and journaled as well.
    ++transactions;
    if (direction == 1) {
        journal.push_back(Write(address, std::vector<std::uint8_t>(buffer, buffer + length)));
    } else {
        journal.push_back(Read(address, length));
    }
    // A failing call uses up no scripted status byte or register value and leaves the buffer as it
    // was.
    if (const std::int32_t failure = FailureResult(); failure != 0) {
        return failure;
    }
    if (direction == 1) {
        // A register-read frame under either variant's opcode names the register to answer.
        if (address == kCommandWindow && length == 7 && (buffer[0] == 0x0C || buffer[0] == 0x0E) &&
            buffer[2] == 0x00) {
            // High byte first: the frame 0C 00 00 00 03 56 81 names register 0x0356.
            pendingRegister_ = (buffer[4] << 8) | buffer[5];
        }
        return 0;
    }
    if (address == kStatus && length == 1) {
        buffer[0] = 0x00;
        if (!statusBytes.empty()) {
            buffer[0] = statusBytes.front();
            statusBytes.pop_front();
        }
    } else if (address == kDataWindow && length == 1 && pendingRegister_ >= 0) {
        buffer[0] = NextRegisterValue(static_cast<std::uint16_t>(pendingRegister_));
        // One frame answers one read; the next data-window read returns dataByte unless another
        // frame comes first.
        pendingRegister_ = -1;
    } else {
        std::fill(buffer, buffer + length, dataByte);
    }
    return 0;
}

std::vector<std::string> ScriptedPort::Transactions() const {
    std::vector<std::string> result;
    // rfind from position 0 can match only at the start, so this tests for a prefix.
    std::copy_if(journal.begin(), journal.end(), std::back_inserter(result),
                 [](const std::string& entry) { return entry.rfind("sleep", 0) != 0; });
    return result;
}

std::vector<std::string> ScriptedPort::Sleeps() const {
    std::vector<std::string> result;
    std::copy_if(journal.begin(), journal.end(), std::back_inserter(result),
                 [](const std::string& entry) { return entry.rfind("sleep", 0) == 0; });
    return result;
}

int ScriptedPort::Count(const std::string& entry) const {
    return static_cast<int>(std::count(journal.begin(), journal.end(), entry));
}

}  // namespace testsupport
