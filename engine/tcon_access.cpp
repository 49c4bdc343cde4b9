// The mailbox services: chunked data-window transfers, the busy poll, frames and registers.
#include "engine/tcon_access.h"

#include "platform/sleep.h"

namespace {

// Transfer is also called with a bare 0 for a read in the rework-mode code, so these values cannot
// change here alone.
constexpr std::int32_t kRead = 0;
constexpr std::int32_t kWrite = 1;

}  // namespace

// Hands the result back so a caller can record and return in one statement. gpuError is left alone
// and keeps the port's own code.
ResultCode CTconAccess::Fail(TconOperation operation, std::uint32_t address, ResultCode result) {
    failure_.operation = operation;
    failure_.address = address;
    failure_.result = result;
    return result;
}

ResultCode CTconAccess::Open() {
    return Named(TconOperation::kOpen, 0, [&] {
        // A repeated Open neither initialises the port again nor resets the variant and addresses,
        // so a single Close undoes any number of Opens.
        if (opened) {
            return RC_OK;
        }
        if (const std::int32_t result = port_->Init(); result != 0) {
            failure_.gpuError = result;
            return RC_AUX;
        }
        // Set only once Init has succeeded, so a failed Open leaves Close nothing to undo.
        opened = 1;
        variant = 2;
        dataWindowAddr = protocol::kDataWindow;
        commandWindowAddr = protocol::kCommandWindow;
        statusAddr = protocol::kMailboxStatus;
        itemCommandReg = protocol::kPrimaryItemWindow.commandReg;
        itemSelectReg = protocol::kPrimaryItemWindow.selectReg;
        itemAnswerReg = protocol::kPrimaryItemWindow.answerReg;
        spControlReg = protocol::kSpControlReg;
        spStatusReg = protocol::kSpStatusReg;
        return RC_OK;
    });
}

// Clears the recorded failure as well, so read it before closing. The result of DeInit is not
// used: the object counts as closed whatever the port returns.
void CTconAccess::Close() {
    if (!opened) {
        return;
    }
    failure_ = {};
    port_->DeInit();
    opened = 0;
}

// Makes no check of opened; Wait, Send and the register calls test it before coming here. Any
// nonzero port code becomes RC_AUX, with the port's own number kept in gpuError.
ResultCode CTconAccess::Aux(std::int32_t direction, std::uint32_t address, std::uint8_t length,
                            std::uint8_t* buffer) {
    failure_.gpuError = 0;
    if (const std::int32_t result = port_->NativeAux(direction, address, length, buffer);
        result != 0) {
        failure_.gpuError = result;
        return RC_AUX;
    }
    return RC_OK;
}

ResultCode CTconAccess::Transfer(std::int32_t direction, std::uint32_t address, std::uint8_t length,
                                 std::uint8_t* buffer) {
    const TconOperation operation =
        direction == kWrite ? TconOperation::kTransferWrite : TconOperation::kTransferRead;
    return Named(operation, address, [&] { return Aux(direction, address, length, buffer); });
}

// A failed piece does not stop the sequence: the TCON's data window is addressed absolutely, so
// the later pieces are still good, and the caller learns of the failure from the result.
ResultCode CTconAccess::MoveData(std::int32_t direction, std::uint16_t length, std::uint8_t* data) {
    if (!opened) {
        return RC_NOT_OPEN;
    }
    if (length > pageSize) {
        return RC_INVALID;
    }
    failure_.gpuError = 0;
    ResultCode result = RC_OK;
    // A later good piece does not reset the result, and after several failures gpuError holds the
    // code of the last one. The size is narrowed to eight bits, so auxChunk must not exceed 255.
    auto piece = [&](std::uint32_t offset, std::uint32_t size) {
        if (const std::int32_t r = port_->NativeAux(direction, dataWindowAddr + offset,
                                                    static_cast<std::uint8_t>(size), data + offset);
            r != 0) {
            failure_.gpuError = r;
            result = RC_AUX;
        }
    };
    const auto chunk = static_cast<std::uint32_t>(auxChunk);
    // A length of 0 also comes this way and still makes one port call, with size 0.
    if (length <= auxChunk) {
        piece(0, length);
        return result;
    }
    // With an auxChunk of 16, for example, 40 bytes give two whole pieces at offsets 0 and 16,
    // then a rest of 8 at offset 32.
    const std::uint32_t whole = length / chunk;
    for (std::uint32_t i = 0; i < whole; ++i) {
        piece(i * chunk, chunk);
    }
    if (const std::uint32_t rest = length % chunk; rest != 0) {
        piece(whole * chunk, rest);
    }
    return result;
}

ResultCode CTconAccess::PutData(std::uint16_t length, const std::uint8_t* data) {
    // The layer's write only reads the buffer; the cast serves the shared transfer signature.
    return MoveData(kWrite, length, const_cast<std::uint8_t*>(data));
}

ResultCode CTconAccess::GetData(std::uint16_t length, std::uint8_t* data) {
    return MoveData(kRead, length, data);
}

ResultCode CTconAccess::WriteData(std::uint16_t length, const std::uint8_t* data) {
    return Named(TconOperation::kWriteData, dataWindowAddr, [&] { return PutData(length, data); });
}

ResultCode CTconAccess::ReadData(std::uint16_t length, std::uint8_t* data) {
    return Named(TconOperation::kReadData, dataWindowAddr, [&] { return GetData(length, data); });
}

ResultCode CTconAccess::Wait(std::int32_t count) {
    if (count <= 0) {
        return RC_INVALID;
    }
    // A status of 0x02 reads as 1 for variant 0, which looks at bit 1, and as 0 for the other
    // variants, which look at bit 0.
    const int busyBit = variant == 0 ? 1 : 0;
    for (std::int32_t read = 0; read < count; ++read) {
        // Tested before each read, so a Close during the sleep ends the poll without another
        // transfer.
        if (!opened) {
            return RC_NOT_OPEN;
        }
        std::uint8_t status = 0;
        // A failed status read ends the poll at once; the remaining count covers only a busy
        // mailbox.
        if (const ResultCode result = Aux(kRead, statusAddr, 1, &status); result != RC_OK) {
            return result;
        }
        const std::int32_t busy = (status >> busyBit) & 1;
        // The sleep comes before the test, so even a mailbox that is ready at the first read costs
        // one delay. A count of 100 with a delay of 2 ms takes at least 200 ms to time out.
        platform::SleepMilliseconds(static_cast<std::uint32_t>(pollDelayMs));
        if (busy != busyValue) {
            return RC_OK;
        }
    }
    return RC_TIMEOUT;
}

ResultCode CTconAccess::WaitReady(std::int32_t count) {
    return Named(TconOperation::kWaitReady, statusAddr, [&] { return Wait(count); });
}

ResultCode CTconAccess::Send(const Frame& frame) {
    if (!opened) {
        return RC_NOT_OPEN;
    }
    // The port takes a buffer it could write to, so it gets a copy and the caller's frame stays
    // const.
    Frame copy = frame;
    return Aux(kWrite, commandWindowAddr, static_cast<std::uint8_t>(copy.size()), copy.data());
}

ResultCode CTconAccess::SendFrame(const Frame& frame) {
    return Named(TconOperation::kSendFrame, commandWindowAddr, [&] { return Send(frame); });
}

ResultCode CTconAccess::ReadReg(std::uint16_t reg, std::uint8_t& value) {
    return Named(TconOperation::kReadReg, reg, [&] {
        if (!opened) {
            return RC_NOT_OPEN;
        }
        const auto opcode = protocol::RegisterReadOpcode(variant);
        if (!opcode) {
            return RC_INVALID;
        }
        // The frame asks for one byte from the register; the TCON puts it in the data window,
        // which is read only after the poll has ended well. Until then value keeps what the caller
        // had in it.
        if (const ResultCode r = Send(protocol::MakeFrame(*opcode, 1, reg)); r != RC_OK) {
            return r;
        }
        if (const ResultCode r = Wait(pollCount); r != RC_OK) {
            return r;
        }
        if (!opened) {
            return RC_NOT_OPEN;
        }
        return Aux(kRead, dataWindowAddr, 1, &value);
    });
}

ResultCode CTconAccess::WriteReg(std::uint16_t reg, std::uint8_t value) {
    return Named(TconOperation::kWriteReg, reg, [&] {
        if (!opened) {
            return RC_NOT_OPEN;
        }
        const auto opcode = protocol::RegisterWriteOpcode(variant);
        if (!opcode) {
            return RC_INVALID;
        }
        // The register number travels with the value in the data window, which is why the frame's
        // address is 0. The data must be in place before the frame that tells the TCON to act on
        // it.
        auto data = protocol::RegisterWriteData(reg, value);
        if (const ResultCode r =
                Aux(kWrite, dataWindowAddr, static_cast<std::uint8_t>(data.size()), data.data());
            r != RC_OK) {
            return r;
        }
        if (const ResultCode r = Send(protocol::MakeFrame(*opcode, data.size(), 0)); r != RC_OK) {
            return r;
        }
        // RC_TIMEOUT from here means the command was sent but its end was not seen, so the
        // register may already hold the new value.
        return Wait(pollCount);
    });
}
