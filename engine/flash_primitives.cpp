// Sector-sized flash operations and the flash's status registers, each a short run of mailbox
// commands.
#include "engine/tcon_access.h"

// The page length travels in a 9-bit field, so only pages of 1 to 256 bytes can be framed.
ResultCode CTconAccess::PageFrameInvalid() const {
    return static_cast<std::uint16_t>(pageSize - 1) > 255 ? RC_INVALID : RC_OK;
}

// What both sector loops refuse before their first transfer. The page size is checked before the
// page count is formed, which a zero page size would divide by.
ResultCode CTconAccess::CheckSectorCall(const void* bytes) const {
    if (!opened) {
        return RC_NOT_OPEN;
    }
    if (bytes == nullptr) {
        return RC_NULL;
    }
    if (!protocol::HasFrames(variant)) {
        return RC_INVALID;
    }
    return PageFrameInvalid();
}

ResultCode CTconAccess::ProgramSector(std::uint32_t address, const std::uint8_t* data) {
    if (const ResultCode r = CheckSectorCall(data); r != RC_OK) {
        return r;
    }
    const std::int32_t pages = sectorSize / pageSize;
    for (std::int32_t i = 0; i < pages; ++i) {
        const std::uint32_t pageAddress = address + static_cast<std::uint32_t>(i * pageSize);
        if (!opened) {
            return RC_NOT_OPEN;
        }
        if (const ResultCode r = PageFrameInvalid(); r != RC_OK) {
            return r;
        }
        if (const ResultCode r =
                WriteData(static_cast<std::uint16_t>(pageSize), data + i * pageSize);
            r != RC_OK) {
            return r;
        }
        if (!opened) {
            return RC_NOT_OPEN;
        }
        const auto frame = protocol::MakeFrame(protocol::Opcode::kPageProgram,
                                               static_cast<std::uint32_t>(pageSize), pageAddress);
        if (const ResultCode r = SendFrame(frame); r != RC_OK) {
            return r;
        }
        if (const ResultCode r = WaitReady(programPollCount); r != RC_OK) {
            return r;
        }
    }
    return RC_OK;
}

ResultCode CTconAccess::ReadSector(std::uint32_t address, std::uint8_t* buffer) {
    if (const ResultCode r = CheckSectorCall(buffer); r != RC_OK) {
        return r;
    }
    const std::int32_t pages = sectorSize / pageSize;
    for (std::int32_t i = 0; i < pages; ++i) {
        const std::uint32_t pageAddress = address + static_cast<std::uint32_t>(i * pageSize);
        if (!opened) {
            return RC_NOT_OPEN;
        }
        if (const ResultCode r = PageFrameInvalid(); r != RC_OK) {
            return r;
        }
        const auto frame = protocol::MakeFrame(protocol::Opcode::kFlashRead,
                                               static_cast<std::uint32_t>(pageSize), pageAddress);
        if (const ResultCode r = SendFrame(frame); r != RC_OK) {
            return r;
        }
        if (const ResultCode r = WaitReady(pollCount); r != RC_OK) {
            return r;
        }
        if (const ResultCode r =
                ReadData(static_cast<std::uint16_t>(pageSize), buffer + i * pageSize);
            r != RC_OK) {
            return r;
        }
    }
    return RC_OK;
}

ResultCode CTconAccess::EraseSector(std::uint32_t address) {
    if (!opened) {
        return RC_NOT_OPEN;
    }
    if (!protocol::HasFrames(variant)) {
        return RC_INVALID;
    }
    if (const ResultCode r =
            SendFrame(protocol::MakeFrame(protocol::Opcode::kSectorErase, 0, address));
        r != RC_OK) {
        return r;
    }
    return WaitReady(erasePollBase + kEraseExtraPolls);
}

ResultCode CTconAccess::ReadStatusReg(protocol::Opcode opcode, std::uint8_t& value) {
    if (!opened) {
        return RC_NOT_OPEN;
    }
    if (!protocol::HasFrames(variant)) {
        return RC_INVALID;
    }
    if (const ResultCode r = SendFrame(protocol::MakeFrame(opcode, 1, 0)); r != RC_OK) {
        return r;
    }
    if (const ResultCode r = WaitReady(pollCount); r != RC_OK) {
        return r;
    }
    return ReadData(1, &value);
}

ResultCode CTconAccess::ReadStatusReg1(std::uint8_t& value) {
    return ReadStatusReg(protocol::Opcode::kReadStatus1, value);
}

ResultCode CTconAccess::ReadStatusReg2(std::uint8_t& value) {
    return ReadStatusReg(protocol::Opcode::kReadStatus2, value);
}

ResultCode CTconAccess::WriteStatusRegs(const std::uint8_t* pair) {
    if (!opened) {
        return RC_NOT_OPEN;
    }
    if (pair == nullptr) {
        return RC_NULL;
    }
    if (!protocol::HasFrames(variant)) {
        return RC_INVALID;
    }
    if (const ResultCode r = WriteData(2, pair); r != RC_OK) {
        return r;
    }
    if (const ResultCode r = WaitReady(pollCount); r != RC_OK) {
        return r;
    }
    if (!opened) {
        return RC_NOT_OPEN;
    }
    if (const ResultCode r = SendFrame(protocol::MakeFrame(protocol::Opcode::kWriteStatus, 2, 0));
        r != RC_OK) {
        return r;
    }
    return WaitReady(statusWritePollCount);
}
