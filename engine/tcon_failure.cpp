/*
 * Turns a failure record into one line of text: the operation's name, its address where it has
 * one, the result code by name and number, and the AUX layer's code when the channel failed.
 * Describe builds the line and the stream operator prints it. The name and the address width come
 * from two separate switches, so a new operation that has an address needs an entry in both.
 */
#include "engine/tcon_failure.h"

#include <cstdio>
#include <ostream>

namespace {

// How wide an operation's address is written: a register number, a 24-bit flash address or a
// 20-bit DPCD address; 0 for operations that have none.
int AddressDigits(TconOperation operation) {
    switch (operation) {
        case TconOperation::kReadReg:
        case TconOperation::kWriteReg:
            return 4;
        case TconOperation::kProgramSector:
        case TconOperation::kReadSector:
        case TconOperation::kEraseSector:
            return 6;
        case TconOperation::kTransferRead:
        case TconOperation::kTransferWrite:
        case TconOperation::kWriteData:
        case TconOperation::kReadData:
        case TconOperation::kWaitReady:
        case TconOperation::kSendFrame:
            return 5;
        default:
            return 0;
    }
}

}  // namespace

const char* TconOperationName(TconOperation operation) {
    // Without a default label a compiler can warn about an enumerator that has no name here; a
    // value outside the enumeration reaches the return below.
    switch (operation) {
        case TconOperation::kNone:
            return "none";
        case TconOperation::kOpen:
            return "Open";
        case TconOperation::kTransferRead:
            return "Transfer read";
        case TconOperation::kTransferWrite:
            return "Transfer write";
        case TconOperation::kWriteData:
            return "WriteData";
        case TconOperation::kReadData:
            return "ReadData";
        case TconOperation::kWaitReady:
            return "WaitReady";
        case TconOperation::kSendFrame:
            return "SendFrame";
        case TconOperation::kReadReg:
            return "ReadReg";
        case TconOperation::kWriteReg:
            return "WriteReg";
        case TconOperation::kProgramSector:
            return "ProgramSector";
        case TconOperation::kReadSector:
            return "ReadSector";
        case TconOperation::kEraseSector:
            return "EraseSector";
        case TconOperation::kReadStatusReg1:
            return "ReadStatusReg1";
        case TconOperation::kReadStatusReg2:
            return "ReadStatusReg2";
        case TconOperation::kWriteStatusRegs:
            return "WriteStatusRegs";
        case TconOperation::kCheckReworkMode:
            return "CheckReworkMode";
        case TconOperation::kSetReworkMode:
            return "SetReworkMode";
        case TconOperation::kMarkReworkMode:
            return "MarkReworkMode";
    }
    return "unknown";
}

std::string Describe(const TconFailure& failure) {
    // The operation alone decides this, so a record that names none reads as no failure even if
    // gpuError is set.
    if (failure.operation == TconOperation::kNone) {
        return "no failure";
    }
    std::string line = TconOperationName(failure.operation);
    if (const int digits = AddressDigits(failure.operation); digits != 0) {
        // The width is only a minimum, so the longest text is a space, 0x, eight hex digits and
        // the terminator: 12 bytes of the 16.
        char address[16];
        // With 4 digits 0x355 becomes 0x0355; with 6, 0x4000 becomes 0x004000.
        std::snprintf(address, sizeof address, " 0x%0*X", digits,
                      static_cast<unsigned>(failure.address));
        line += address;
    }
    line += ": " + std::string(ResultCodeName(failure.result)) + " (" +
            std::to_string(failure.result) + ")";
    // For another result the layer's code is left out, even when it is not 0.
    if (failure.result == RC_AUX) {
        line += ", AUX layer code " + std::to_string(failure.gpuError);
    }
    return line;
}

std::ostream& operator<<(std::ostream& out, const TconFailure& failure) {
    return out << Describe(failure);
}
