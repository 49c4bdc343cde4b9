// Sector-sized flash operations and the flash's status registers, each a short run of mailbox
// commands.
#include "engine/tcon_access.h"

// The page length travels in a 9-bit field, so only pages of 1 to 256 bytes can be framed.
ResultCode CTconAccess::PageFrameInvalid() const {
    return static_cast<std::uint16_t>(pageSize - 1) > 255 ? RC_INVALID : RC_OK;
}

// What a command with data refuses before its first transfer.
ResultCode CTconAccess::CheckDataCall(const void* bytes) const {
    if (!opened) {
        return RC_NOT_OPEN;
    }
    if (bytes == nullptr) {
        return RC_NULL;
    }
    return protocol::HasFrames(variant) ? RC_OK : RC_INVALID;
}

// What both sector loops refuse before their first transfer. The page size is checked before the
// page count is formed, which a zero page size would divide by.
ResultCode CTconAccess::CheckSectorCall(const void* bytes) const {
    if (const ResultCode r = CheckDataCall(bytes); r != RC_OK) {
        return r;
    }
    return PageFrameInvalid();
}

// Both sector loops, page by page, each page after the checks that every page makes first.
template <class PageStep>
ResultCode CTconAccess::EachPage(std::uint32_t address, const void* bytes, PageStep step) {
    if (const ResultCode r = CheckSectorCall(bytes); r != RC_OK) {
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
        if (const ResultCode r = step(i * pageSize, pageAddress); r != RC_OK) {
            return r;
        }
    }
    return RC_OK;
}

// Each page's data go into the data window before its frame, with no wait between.
ResultCode CTconAccess::ProgramSector(std::uint32_t address, const std::uint8_t* data) {
    return Named(TconOperation::kProgramSector, address, [&] {
        return EachPage(address, data, [&](std::int32_t offset, std::uint32_t pageAddress) {
            const auto length = static_cast<std::uint16_t>(pageSize);
            if (const ResultCode r = PutData(length, data + offset); r != RC_OK) {
                return r;
            }
            if (!opened) {
                return RC_NOT_OPEN;
            }
            const auto frame =
                protocol::MakeFrame(protocol::Opcode::kPageProgram, length, pageAddress);
            if (const ResultCode r = Send(frame); r != RC_OK) {
                return r;
            }
            return Wait(programPollCount);
        });
    });
}

ResultCode CTconAccess::ReadSector(std::uint32_t address, std::uint8_t* buffer) {
    return Named(TconOperation::kReadSector, address, [&] {
        return EachPage(address, buffer, [&](std::int32_t offset, std::uint32_t pageAddress) {
            const auto length = static_cast<std::uint16_t>(pageSize);
            const auto frame =
                protocol::MakeFrame(protocol::Opcode::kFlashRead, length, pageAddress);
            if (const ResultCode r = Send(frame); r != RC_OK) {
                return r;
            }
            if (const ResultCode r = Wait(pollCount); r != RC_OK) {
                return r;
            }
            return GetData(length, buffer + offset);
        });
    });
}

ResultCode CTconAccess::EraseSector(std::uint32_t address) {
    return Named(TconOperation::kEraseSector, address, [&] {
        if (!opened) {
            return RC_NOT_OPEN;
        }
        if (!protocol::HasFrames(variant)) {
            return RC_INVALID;
        }
        if (const ResultCode r =
                Send(protocol::MakeFrame(protocol::Opcode::kSectorErase, 0, address));
            r != RC_OK) {
            return r;
        }
        return Wait(erasePollBase + kEraseExtraPolls);
    });
}

ResultCode CTconAccess::ReadStatusReg(protocol::Opcode opcode, std::uint8_t& value) {
    if (!opened) {
        return RC_NOT_OPEN;
    }
    if (!protocol::HasFrames(variant)) {
        return RC_INVALID;
    }
    if (const ResultCode r = Send(protocol::MakeFrame(opcode, 1, 0)); r != RC_OK) {
        return r;
    }
    if (const ResultCode r = Wait(pollCount); r != RC_OK) {
        return r;
    }
    return GetData(1, &value);
}

ResultCode CTconAccess::ReadStatusReg1(std::uint8_t& value) {
    return Named(TconOperation::kReadStatusReg1, 0,
                 [&] { return ReadStatusReg(protocol::Opcode::kReadStatus1, value); });
}

ResultCode CTconAccess::ReadStatusReg2(std::uint8_t& value) {
    return Named(TconOperation::kReadStatusReg2, 0,
                 [&] { return ReadStatusReg(protocol::Opcode::kReadStatus2, value); });
}

ResultCode CTconAccess::WriteStatusRegs(const std::uint8_t* pair) {
    return Named(TconOperation::kWriteStatusRegs, 0, [&] {
        if (const ResultCode r = CheckDataCall(pair); r != RC_OK) {
            return r;
        }
        if (const ResultCode r = PutData(2, pair); r != RC_OK) {
            return r;
        }
        if (const ResultCode r = Wait(pollCount); r != RC_OK) {
            return r;
        }
        if (!opened) {
            return RC_NOT_OPEN;
        }
        if (const ResultCode r = Send(protocol::MakeFrame(protocol::Opcode::kWriteStatus, 2, 0));
            r != RC_OK) {
            return r;
        }
        return Wait(statusWritePollCount);
    });
}
