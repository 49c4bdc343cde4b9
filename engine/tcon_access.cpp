// The mailbox services: chunked data-window transfers, the busy poll, frames and registers.
#include "engine/tcon_access.h"

#include "platform/sleep.h"

namespace {

constexpr std::int32_t kRead = 0;
constexpr std::int32_t kWrite = 1;

}  // namespace

ResultCode CTconAccess::Open() {
    if (opened) {
        return RC_OK;
    }
    lastGpuError = 0;
    if (const std::int32_t result = port_->Init(); result != 0) {
        lastGpuError = result;
        return RC_AUX;
    }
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
}

void CTconAccess::Close() {
    if (!opened) {
        return;
    }
    lastGpuError = 0;
    port_->DeInit();
    opened = 0;
}

ResultCode CTconAccess::Transfer(std::int32_t direction, std::uint32_t address, std::uint8_t length,
                                 std::uint8_t* buffer) {
    lastGpuError = 0;
    if (const std::int32_t result = port_->NativeAux(direction, address, length, buffer);
        result != 0) {
        lastGpuError = result;
        return RC_AUX;
    }
    return RC_OK;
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
    lastGpuError = 0;
    ResultCode result = RC_OK;
    auto piece = [&](std::uint32_t offset, std::uint32_t size) {
        if (const std::int32_t r = port_->NativeAux(direction, dataWindowAddr + offset,
                                                    static_cast<std::uint8_t>(size), data + offset);
            r != 0) {
            lastGpuError = r;
            result = RC_AUX;
        }
    };
    const auto chunk = static_cast<std::uint32_t>(auxChunk);
    if (length <= auxChunk) {
        piece(0, length);
        return result;
    }
    const std::uint32_t whole = length / chunk;
    for (std::uint32_t i = 0; i < whole; ++i) {
        piece(i * chunk, chunk);
    }
    if (const std::uint32_t rest = length % chunk; rest != 0) {
        piece(whole * chunk, rest);
    }
    return result;
}

ResultCode CTconAccess::WriteData(std::uint16_t length, const std::uint8_t* data) {
    // The layer's write only reads the buffer; the cast serves the shared transfer signature.
    return MoveData(kWrite, length, const_cast<std::uint8_t*>(data));
}

ResultCode CTconAccess::ReadData(std::uint16_t length, std::uint8_t* data) {
    return MoveData(kRead, length, data);
}

ResultCode CTconAccess::WaitReady(std::int32_t count) {
    if (count <= 0) {
        return RC_INVALID;
    }
    const int busyBit = variant == 0 ? 1 : 0;
    for (std::int32_t read = 0; read < count; ++read) {
        if (!opened) {
            return RC_NOT_OPEN;
        }
        std::uint8_t status = 0;
        if (const ResultCode result = Transfer(kRead, statusAddr, 1, &status); result != RC_OK) {
            return result;
        }
        const std::int32_t busy = (status >> busyBit) & 1;
        platform::SleepMilliseconds(static_cast<std::uint32_t>(pollDelayMs));
        if (busy != busyValue) {
            return RC_OK;
        }
    }
    return RC_TIMEOUT;
}

ResultCode CTconAccess::SendFrame(const Frame& frame) {
    if (!opened) {
        return RC_NOT_OPEN;
    }
    Frame copy = frame;
    return Transfer(kWrite, commandWindowAddr, static_cast<std::uint8_t>(copy.size()), copy.data());
}

ResultCode CTconAccess::ReadReg(std::uint16_t reg, std::uint8_t& value) {
    if (!opened) {
        return RC_NOT_OPEN;
    }
    const auto opcode = protocol::RegisterReadOpcode(variant);
    if (!opcode) {
        return RC_INVALID;
    }
    if (const ResultCode r = SendFrame(protocol::MakeFrame(*opcode, 1, reg)); r != RC_OK) {
        return r;
    }
    if (const ResultCode r = WaitReady(pollCount); r != RC_OK) {
        return r;
    }
    if (!opened) {
        return RC_NOT_OPEN;
    }
    return Transfer(kRead, dataWindowAddr, 1, &value);
}

ResultCode CTconAccess::WriteReg(std::uint16_t reg, std::uint8_t value) {
    if (!opened) {
        return RC_NOT_OPEN;
    }
    const auto opcode = protocol::RegisterWriteOpcode(variant);
    if (!opcode) {
        return RC_INVALID;
    }
    auto data = protocol::RegisterWriteData(reg, value);
    if (const ResultCode r =
            Transfer(kWrite, dataWindowAddr, static_cast<std::uint8_t>(data.size()), data.data());
        r != RC_OK) {
        return r;
    }
    if (const ResultCode r = SendFrame(protocol::MakeFrame(*opcode, data.size(), 0)); r != RC_OK) {
        return r;
    }
    return WaitReady(pollCount);
}
