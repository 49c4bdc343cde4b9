#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/tcon_access.h"
#include "scripted_port.h"

namespace journal {

// A register read as the object makes it under variant 2, with the TCON idle at once.
inline std::vector<std::string> RegisterRead(std::uint16_t reg) {
    using namespace testsupport;
    return {Write(0x40A6, {0x0C, 0x00, 0x00, 0x00, static_cast<std::uint8_t>(reg >> 8),
                           static_cast<std::uint8_t>(reg & 0xFF), 0x81}),
            Read(0x40AD, 1), Sleep(5), Read(0x40B1, 1)};
}

inline std::vector<std::string> RegisterWrite(std::uint16_t reg, std::uint8_t value) {
    using namespace testsupport;
    return {Write(0x40B1, {static_cast<std::uint8_t>(reg >> 8),
                           static_cast<std::uint8_t>(reg & 0xFF), value}),
            Write(0x40A6, {0x0E, 0x00, 0x02, 0x00, 0x00, 0x00, 0x81}), Read(0x40AD, 1), Sleep(5)};
}

inline void Append(std::vector<std::string>& to, const std::vector<std::string>& more) {
    to.insert(to.end(), more.begin(), more.end());
}

}  // namespace journal

// A chip access object opened on a scripted channel; the journal starts empty after Open.
class ScriptedTconTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_EQ(tcon.Open(), RC_OK);
        port.journal.clear();
        port.transactions = 0;
    }

    testsupport::ScriptedPort port;
    CTconAccess tcon{port};
};
