// The control library's I2C entry points over the simulated panel, and the loader's runtime path.
#include <algorithm>
#include <cstring>

#include "sim/control_lib_session.h"
#include "sim/control_lib_sim.h"
#include "sim/dpcd_map.h"
#include "sim/sim_result.h"

namespace tcon_sim {
namespace {

// Builds an AUX record without data; the caller adds dataSize and data. With more set, the flag
// marks the chunk as one that others follow in the same I2C transaction.
ctl::AuxRecord I2cOverAux(bool write, std::uint32_t address, bool more) {
    ctl::AuxRecord chunk;
    std::memset(&chunk, 0, sizeof chunk);
    chunk.size = ctl::kAuxRecordSize;
    chunk.operation = write ? ctl::kAuxWrite : ctl::kAuxRead;
    chunk.flags = more ? ctl::kAuxI2cMiddle : ctl::kAuxI2c;
    chunk.address = address;
    return chunk;
}

}  // namespace

// Splits one I2C access into AUX calls that each pass through AuxAccess, so each is counted,
// traced and delayed like any other. It must not hold mutex_ itself, because AuxAccess locks it
// per call.
ctl::Result ControlLibSim::I2cAccess(ctl::OutputHandle output, ctl::I2cRecord* args) noexcept {
    if (output == nullptr) {
        return kCtlErrorInvalidNullHandle;
    }
    if (args == nullptr) {
        return kCtlErrorInvalidNullPointer;
    }
    if (args->size != ctl::kI2cRecordSize) {
        return kCtlErrorInvalidSize;
    }
    if (args->operation != ctl::kAuxRead && args->operation != ctl::kAuxWrite) {
        return kCtlErrorInvalidOperationType;
    }
    if (args->dataSize == 0 || args->dataSize > ctl::kI2cMaxData || args->offset > 0xFF) {
        // When both the offset and the size are bad, the offset decides the error.
        return args->offset > 0xFF ? kCtlErrorInvalidArgument : kCtlErrorInvalidSize;
    }
    const bool write = args->operation == ctl::kAuxWrite;
    // The offset goes first, in the write's own bytes or as a write of its own before a read.
    std::uint8_t bytes[1 + ctl::kI2cMaxData];
    bytes[0] = static_cast<std::uint8_t>(args->offset);
    std::uint32_t total = 1;
    if (write) {
        std::memcpy(bytes + 1, args->data, args->dataSize);
        total += args->dataSize;
    } else {
        // Marked as having more to follow, because the read of the data belongs to the same
        // transaction.
        ctl::AuxRecord index = I2cOverAux(true, args->address, true);
        index.dataSize = 1;
        index.data[0] = bytes[0];
        if (const ctl::Result result = AuxAccess(output, &index); result != ctl::kSuccess) {
            return result;
        }
        // The offset is already sent, so only the data is left to count.
        total = args->dataSize;
    }
    // The offset byte counts towards the first chunk of a write. With 16 bytes per transfer,
    // writing 20 bytes makes a total of 21, sent as 16 marked as middle and then 5 marked as last.
    for (std::uint32_t done = 0; done < total;) {
        const std::uint32_t size = std::min(total - done, kMaxAuxTransfer);
        ctl::AuxRecord chunk = I2cOverAux(write, args->address, done + size < total);
        chunk.dataSize = size;
        if (write) {
            std::memcpy(chunk.data, bytes + done, size);
        }
        // Stops at the first failure. Chunks already written stay written, and data already read
        // stays in the caller's buffer.
        if (const ctl::Result result = AuxAccess(output, &chunk); result != ctl::kSuccess) {
            return result;
        }
        if (!write) {
            std::memcpy(args->data + done, chunk.data, size);
        }
        done += size;
    }
    return ctl::kSuccess;
}

ctl::Result ControlLibSim::EnumerateI2cPinPairs(ctl::AdapterHandle adapter, std::uint32_t* count,
                                                ctl::I2cPinPairHandle*) noexcept {
    return EnumerateNothing(adapter, count);
}

// Answers for a kind of object the simulator has none of. The adapter is checked before the count
// pointer, and the count is never written.
ctl::Result ControlLibSim::EnumerateNothing(ctl::AdapterHandle adapter,
                                            std::uint32_t* count) noexcept {
    std::lock_guard lock(mutex_);
    const ctl::AdapterObject* found = nullptr;
    if (const ctl::Result checked = callers_.FindAdapter(adapter, &found);
        checked != ctl::kSuccess) {
        return checked;
    }
    if (count == nullptr) {
        return kCtlErrorInvalidNullPointer;
    }
    // A count that is not the number there are (none) is refused, as the header says.
    return *count == 0 ? ctl::kSuccess : kCtlErrorInvalidSize;
}

// No pin pair is ever listed, so no handle can be valid.
ctl::Result ControlLibSim::I2cAccessOnPinPair(ctl::I2cPinPairHandle, void*) noexcept {
    return kCtlErrorInvalidNullHandle;
}

// Accepts any record without reading or keeping it.
ctl::Result ControlLibSim::SetRuntimePath(ctl::RuntimePathRecord* args) noexcept {
    return args == nullptr ? kCtlErrorInvalidNullPointer : ctl::kSuccess;
}

}  // namespace tcon_sim
