// The connection to one TCON: its mailbox in the DPCD space, the register numbers of its rework
// commands, the timing and geometry of its flash, and the services and flash primitives built on
// the mailbox. Every operation returns a result code and stops at its first failure.
#pragma once

#include <array>
#include <cstdint>
#include <functional>

#include "engine/aux_port.h"
#include "engine/result_codes.h"

class CTconAccess {
  public:
    using Frame = std::array<std::uint8_t, 7>;
    // Called after every SP-off cycle with the number of cycles left.
    using CycleNotification = std::function<void(std::int32_t cyclesLeft)>;

    explicit CTconAccess(IAuxPort& port = GpuAuxPort()) : port_(&port) {}

    // Mailbox services.
    ResultCode Open();
    void Close();
    ResultCode WriteData(std::uint16_t length, const std::uint8_t* data);
    ResultCode ReadData(std::uint16_t length, std::uint8_t* data);
    ResultCode WaitReady(std::int32_t count);
    ResultCode SendFrame(const Frame& frame);
    ResultCode ReadReg(std::uint16_t reg, std::uint8_t& value);
    ResultCode WriteReg(std::uint16_t reg, std::uint8_t value);

    // Flash primitives; a sector is sectorSize bytes, moved page by page.
    ResultCode ProgramSector(std::uint32_t address, const std::uint8_t* data);
    ResultCode ReadSector(std::uint32_t address, std::uint8_t* buffer);
    ResultCode EraseSector(std::uint32_t address);
    ResultCode ReadStatusReg1(std::uint8_t& value);
    ResultCode ReadStatusReg2(std::uint8_t& value);
    ResultCode WriteStatusRegs(const std::uint8_t* pair);

    // Rework-mode preparation of a flash update.
    ResultCode CheckReworkMode(std::int32_t& inMode);
    ResultCode SetReworkMode();
    ResultCode MarkReworkMode();
    ResultCode TurnOffSP(const CycleNotification& notify);

    // Settings: written by construction and by a successful Open only.
    std::int32_t busyValue = 1;
    std::int32_t pollDelayMs = 5;
    std::int32_t pollCount = 400;
    std::int32_t erasePollBase = 81;
    std::int32_t statusWritePollCount = 6;
    std::int32_t programPollCount = 3;
    std::int32_t pageSize = 256;
    std::int32_t auxChunk = 16;
    std::int32_t sectorSize = 4096;
    std::uint32_t statusAddr = 0;
    std::uint32_t dataWindowAddr = 0;
    std::uint32_t commandWindowAddr = 0;
    std::uint16_t itemCommandReg = 0;
    std::uint16_t itemSelectReg = 0;
    std::uint16_t itemAnswerReg = 0;
    std::uint16_t spControlReg = 0;
    std::uint16_t spStatusReg = 0;
    std::int32_t opened = 0;
    std::int32_t lastGpuError = 0;
    std::int32_t variant = 3;

    // One AUX transfer that records its failure in lastGpuError (cleared first): the way every
    // operation reaches the channel, also for the DPCD reads outside the mailbox.
    ResultCode Transfer(std::int32_t direction, std::uint32_t address, std::uint8_t length,
                        std::uint8_t* buffer);

  private:
    ResultCode MoveData(std::int32_t direction, std::uint16_t length, std::uint8_t* data);
    ResultCode ReadStatusReg(std::uint8_t opcode, std::uint8_t& value);
    ResultCode PageFrameInvalid() const;
    ResultCode CheckSectorCall(const void* bytes) const;
    ResultCode ReadAnswerAfterRequest(std::uint8_t& answer);

    IAuxPort* port_;
};
