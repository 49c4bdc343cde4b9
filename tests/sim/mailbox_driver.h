// Talks to the TCON through its mailbox the way the tools do: frame, wait for idle, move data
// through the data window in AUX-sized pieces.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "sim/mailbox_frame.h"
#include "sim/tcon_registers.h"
#include "tests/sim/aux_port.h"

namespace tcon_sim::testing {

class MailboxDriver {
  public:
    explicit MailboxDriver(AuxPort& port) : port_(port) {}

    void Send(Opcode opcode, std::uint32_t length, std::uint32_t address);
    void SendRaw(const FrameBytes& frame);
    std::uint8_t ReadMailboxStatus();
    // Returns how many status reads showed busy; throws when it stays busy past `limit` reads.
    std::uint32_t WaitIdle(std::uint32_t limit = 1000);

    void WriteData(std::span<const std::uint8_t> bytes, std::uint32_t offset = 0);
    std::vector<std::uint8_t> ReadData(std::uint32_t length, std::uint32_t offset = 0);

    std::uint8_t ReadRegister(std::uint16_t reg);
    void WriteRegister(std::uint16_t reg, std::uint8_t value);
    std::uint8_t ItemCommand(const ItemWindow& window, std::uint8_t command, std::uint8_t item);
    bool RequestRework(const ItemWindow& window = kItemWindows[0]);

    std::vector<std::uint8_t> ReadFlash(std::uint32_t address, std::uint32_t length);
    void Program(std::uint32_t address, std::span<const std::uint8_t> bytes);
    void Erase(std::uint32_t address);
    std::uint8_t ReadStatus(Opcode which);
    void WriteStatus(std::uint8_t status1, std::uint8_t status2);

  private:
    AuxPort& port_;
};

}  // namespace tcon_sim::testing
