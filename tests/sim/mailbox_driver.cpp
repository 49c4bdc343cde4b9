/*
 * Turns register, flash and status operations into AUX transfers on the mailbox. A command with a
 * payload puts it in the data window first, then sends its frame and waits for the busy bit to
 * clear; an answer is read from the data window only after that wait. Item commands are built from
 * register operations. The driver holds nothing but the port, so what the port throws reaches the
 * caller.
 */
#include "tests/sim/mailbox_driver.h"

#include <algorithm>
#include <stdexcept>

#include "sim/dpcd_map.h"

namespace tcon_sim::testing {

void MailboxDriver::Send(Opcode opcode, std::uint32_t length, std::uint32_t address) {
    SendRaw(EncodeFrame({opcode, length, address}));
}

void MailboxDriver::SendRaw(const FrameBytes& frame) {
    port_.Write(kCommandWindow, frame);
}

std::uint8_t MailboxDriver::ReadMailboxStatus() {
    std::uint8_t status = 0;
    port_.Read(kMailboxStatus, std::span(&status, 1));
    return status;
}

std::uint32_t MailboxDriver::WaitIdle(std::uint32_t limit) {
    // Makes up to limit + 1 reads. With a limit of 2, two busy reads and then an idle one return
    // 2, while three busy reads throw.
    for (std::uint32_t busy = 0; busy <= limit; ++busy) {
        if ((ReadMailboxStatus() & kMailboxBusy) == 0) {
            return busy;
        }
    }
    throw std::runtime_error("mailbox stays busy");
}

void MailboxDriver::WriteData(std::span<const std::uint8_t> bytes, std::uint32_t offset) {
    for (std::size_t done = 0; done < bytes.size(); done += kMaxAuxTransfer) {
        // The last piece is whatever remains, and an empty span sends nothing.
        const auto piece =
            bytes.subspan(done, std::min<std::size_t>(kMaxAuxTransfer, bytes.size() - done));
        port_.Write(kDataWindow + offset + static_cast<std::uint32_t>(done), piece);
    }
}

std::vector<std::uint8_t> MailboxDriver::ReadData(std::uint32_t length, std::uint32_t offset) {
    std::vector<std::uint8_t> bytes(length);
    for (std::uint32_t done = 0; done < length; done += kMaxAuxTransfer) {
        const auto piece = std::span(bytes).subspan(done, std::min(kMaxAuxTransfer, length - done));
        port_.Read(kDataWindow + offset + done, piece);
    }
    return bytes;
}

std::uint8_t MailboxDriver::ReadRegister(std::uint16_t reg) {
    Send(Opcode::kRegisterRead, 1, reg);
    WaitIdle();
    return ReadData(1)[0];
}

void MailboxDriver::WriteRegister(std::uint16_t reg, std::uint8_t value) {
    // The register number travels high byte first ahead of the value, so 0x56 for register 0x1234
    // becomes 12 34 56. The frame's own address field stays 0.
    const std::uint8_t bytes[] = {static_cast<std::uint8_t>(reg >> 8),
                                  static_cast<std::uint8_t>(reg), value};
    WriteData(bytes);
    Send(Opcode::kRegisterWrite, 3, 0);
    WaitIdle();
}

std::uint8_t MailboxDriver::ItemCommand(const ItemWindow& window, std::uint8_t command,
                                        std::uint8_t item) {
    // The order matters: the item is selected before the command that acts on it, and the answer
    // is read last.
    WriteRegister(window.select, item);
    WriteRegister(window.command, command);
    return ReadRegister(window.answer);
}

bool MailboxDriver::RequestRework(const ItemWindow& window) {
    return ItemCommand(window, kItemSet, kItemReworkRequest) == kReworkAck;
}

std::vector<std::uint8_t> MailboxDriver::ReadFlash(std::uint32_t address, std::uint32_t length) {
    Send(Opcode::kFlashRead, length, address);
    WaitIdle();
    return ReadData(length);
}

void MailboxDriver::Program(std::uint32_t address, std::span<const std::uint8_t> bytes) {
    WriteData(bytes);
    Send(Opcode::kPageProgram, static_cast<std::uint32_t>(bytes.size()), address);
    WaitIdle();
}

void MailboxDriver::Erase(std::uint32_t address) {
    Send(Opcode::kSectorErase, 1, address);
    WaitIdle();
}

std::uint8_t MailboxDriver::ReadStatus(Opcode which) {
    Send(which, 1, 0);
    WaitIdle();
    return ReadData(1)[0];
}

void MailboxDriver::WriteStatus(std::uint8_t status1, std::uint8_t status2) {
    const std::uint8_t bytes[] = {status1, status2};
    WriteData(bytes);
    Send(Opcode::kWriteStatus, 2, 0);
    WaitIdle();
}

}  // namespace tcon_sim::testing
