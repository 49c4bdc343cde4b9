// The state and steps shared by both forms of the AUX layer. Each form maps these outcomes to its
// own result values, so the behaviour cannot drift apart between them.
#pragma once

#include <cstddef>
#include <cstdint>

namespace gpuaux {

enum class OpenOutcome {
    kOpen,
    kLibraryUnavailable,  // not loadable, ctlInit failed, or no adapter
    kDeviceListNoMemory,  // the library stays loaded and started, without lists
    kOutputsUnavailable,  // output enumeration failed or found no output
    kOutputListNoMemory,
};

enum class AuxOutcome {
    kDone,
    kLengthTooLong,
    kFailed,  // not open, library call failed, or arguments that describe no transaction
};

inline constexpr std::uint32_t kMaxAuxPayload = 16;

OpenOutcome OpenLayer();
void ReleaseLayer();
// direction 0 reads into buffer, 1 writes from it.
AuxOutcome Transact(std::int32_t direction, std::uint32_t address, std::uint32_t length,
                    std::uint8_t* buffer);

// What the layer holds, for tests that check the state an opening leaves and for measurements.
struct LayerSnapshot {
    bool libraryLoaded;
    bool hasDeviceList;
    bool hasOutputList;
    std::uint64_t transactionsMade;  // calls of the library's AUX entry point in this process
};
LayerSnapshot Snapshot();

// Lets a test make the handle-list allocation fail. Null restores the default allocator.
using HandleListAllocator = void* (*)(std::size_t count, std::size_t handleSize);
void SetHandleListAllocatorForTesting(HandleListAllocator allocator);

}  // namespace gpuaux
