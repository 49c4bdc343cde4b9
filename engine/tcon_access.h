// The connection to one TCON: its mailbox in the DPCD space, the register numbers of its rework
// commands, the timing and geometry of its flash, and the services and flash primitives built on
// the mailbox. Every operation returns a result code and stops at its first failure.
#pragma once

#include <cstdint>
#include <functional>

#include "engine/aux_port.h"
#include "engine/result_codes.h"
#include "engine/tcon_protocol.h"

class CTconAccess {
  public:
    using Frame = protocol::Frame;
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
    std::int32_t pollDelayMs = protocol::kPollDelayMs;
    std::int32_t pollCount = protocol::kRegisterPolls;
    // A sector erase allows kEraseExtraPolls status reads more than this.
    std::int32_t erasePollBase = protocol::kErasePolls - kEraseExtraPolls;
    std::int32_t statusWritePollCount = protocol::updater::kStatusWritePolls;
    std::int32_t programPollCount = protocol::updater::kProgramPolls;
    std::int32_t pageSize = protocol::flash::kPageSize;
    std::int32_t auxChunk = protocol::kAuxChunk;
    std::int32_t sectorSize = protocol::flash::kSectorSize;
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
    static constexpr std::int32_t kEraseExtraPolls = 10;

    ResultCode MoveData(std::int32_t direction, std::uint16_t length, std::uint8_t* data);
    ResultCode ReadStatusReg(protocol::Opcode opcode, std::uint8_t& value);
    ResultCode PageFrameInvalid() const;
    ResultCode CheckSectorCall(const void* bytes) const;
    ResultCode ReadAnswerAfterRequest(std::uint8_t& answer);

    IAuxPort* port_;
};
