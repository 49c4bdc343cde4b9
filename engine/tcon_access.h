// The connection to one TCON: its mailbox in the DPCD space, the register numbers of its rework
// commands, the timing and geometry of its flash, and the services and flash primitives built on
// the mailbox. Every operation returns a result code and stops at its first failure.
#pragma once

#include <cstdint>
#include <functional>

#include "engine/aux_port.h"
#include "engine/result_codes.h"
#include "engine/tcon_failure.h"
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

    // One AUX transfer: the way every operation reaches the channel, also for the DPCD reads
    // outside the mailbox.
    ResultCode Transfer(std::int32_t direction, std::uint32_t address, std::uint8_t length,
                        std::uint8_t* buffer);

    // What the latest operation failed at. Every operation above starts with it cleared and, when
    // it fails, names itself and its address there; the steps it is made of do not name
    // themselves. The rework-mode steps are made of register accesses and name the access or DPCD
    // read that failed; only their own refusals and a missing acknowledgement name the step. Close
    // clears it.
    const TconFailure& LastFailure() const { return failure_; }
    // The AUX layer's result of the latest transfer, 0 when it succeeded; a data-window transfer
    // keeps the code of its latest failed piece. Open keeps the layer's failure here too.
    std::int32_t LastGpuError() const { return failure_.gpuError; }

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
    std::int32_t variant = 3;

  private:
    static constexpr std::int32_t kEraseExtraPolls = 10;

    // The operations' steps, which leave naming the failure to the operation they serve.
    ResultCode Aux(std::int32_t direction, std::uint32_t address, std::uint8_t length,
                   std::uint8_t* buffer);
    ResultCode MoveData(std::int32_t direction, std::uint16_t length, std::uint8_t* data);
    ResultCode PutData(std::uint16_t length, const std::uint8_t* data);
    ResultCode GetData(std::uint16_t length, std::uint8_t* data);
    ResultCode Wait(std::int32_t count);
    ResultCode Send(const Frame& frame);
    ResultCode ReadStatusReg(protocol::Opcode opcode, std::uint8_t& value);
    ResultCode PageFrameInvalid() const;
    ResultCode CheckDataCall(const void* bytes) const;
    ResultCode CheckSectorCall(const void* bytes) const;
    template <class PageStep>
    ResultCode EachPage(std::uint32_t address, const void* bytes, PageStep step);
    ResultCode ReadAnswerAfterRequest(TconOperation step, std::uint8_t& answer);

    // Runs an operation's steps with the failure record cleared first, and names the operation
    // and its address in the record when they fail.
    template <class Steps>
    ResultCode Named(TconOperation operation, std::uint32_t address, Steps steps) {
        failure_ = {};
        const ResultCode result = steps();
        if (result != RC_OK) {
            Fail(operation, address, result);
        }
        return result;
    }
    // Names a failure that is the step's own; the AUX layer's code stays as the transfers left it.
    ResultCode Fail(TconOperation operation, std::uint32_t address, ResultCode result);

    IAuxPort* port_;
    TconFailure failure_;
};
