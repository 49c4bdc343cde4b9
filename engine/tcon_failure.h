// What the chip access object last failed at, kept as one value: the operation that failed, where
// (its register, flash or DPCD address), the result code it returned and, when the AUX channel
// failed, the AUX layer's own code.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <string>

#include "engine/result_codes.h"

enum class TconOperation {
    kNone,
    kOpen,
    kTransferRead,
    kTransferWrite,
    kWriteData,
    kReadData,
    kWaitReady,
    kSendFrame,
    kReadReg,
    kWriteReg,
    kProgramSector,
    kReadSector,
    kEraseSector,
    kReadStatusReg1,
    kReadStatusReg2,
    kWriteStatusRegs,
    kCheckReworkMode,
    kSetReworkMode,
    kMarkReworkMode,
};

struct TconFailure {
    TconOperation operation = TconOperation::kNone;
    std::uint32_t address = 0;
    ResultCode result = RC_OK;
    // The AUX layer's result of the latest transfer that failed, 0 when none did.
    std::int32_t gpuError = 0;

    friend bool operator==(const TconFailure&, const TconFailure&) = default;
};

// The operation's name as the chip access object calls it ("EraseSector").
const char* TconOperationName(TconOperation operation);

// One line: "WriteReg 0x0355: RC_AUX (5), AUX layer code 6", "EraseSector 0x004000: RC_TIMEOUT
// (7)", "no failure".
std::string Describe(const TconFailure& failure);

std::ostream& operator<<(std::ostream& out, const TconFailure& failure);
