/*
 * Folds the layer's outcomes into this class's few result values and ties the release of the
 * shared layer to m_bOpen. InitCAPI is static and cannot set that bit, so a caller that gets kOk
 * must, or DeInitCAPI and the destructor release nothing.
 */
#include "gpuaux/gp_lib.h"

#include "gpuaux/aux_layer.h"

CGPLib::~CGPLib() {
    DeInitCAPI();
}

std::int32_t CGPLib::InitCAPI() {
    switch (gpuaux::OpenLayer()) {
        case gpuaux::OpenOutcome::kOpen:
            return kOk;
        case gpuaux::OpenOutcome::kDeviceListNoMemory:
            return kOutOfMemory;
        case gpuaux::OpenOutcome::kPanelInUse:
        case gpuaux::OpenOutcome::kPanelLockFailed:
            return kPanelNotFree;
        case gpuaux::OpenOutcome::kLibraryUnavailable:
        case gpuaux::OpenOutcome::kOutputsUnavailable:
        // Only a failed device list gives kOutOfMemory; a failed output list ends as kFailed.
        case gpuaux::OpenOutcome::kOutputListNoMemory:
            break;
    }
    return kFailed;
}

std::int32_t CGPLib::NativeAuxCAPI(std::int32_t direction, std::uint32_t address,
                                   std::int32_t length, std::uint8_t* buffer) {
    // Compared unsigned, so a negative length is refused like one that is too long.
    const auto outcome =
        gpuaux::Transact(direction, address, static_cast<std::uint32_t>(length), buffer);
    return outcome == gpuaux::AuxOutcome::kDone ? kOk : kFailed;
}

void CGPLib::DeInitCAPI() {
    if (m_bOpen) {
        gpuaux::ReleaseLayer();
        // Cleared so that the destructor does not release again after an explicit call.
        m_bOpen = 0;
    }
}
