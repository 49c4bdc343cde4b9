// The free-function form, exported by name from every module that links it.
#include "gpuaux/aux_layer.h"
#include "gpuaux/gpuaux.h"

extern "C" {

// Keeps apart what CGPLib::InitCAPI merges: the two lock outcomes stay 7 and 8, and a failed
// output list counts as out of memory like a failed device list.
GPUAUX_EXPORT std::int32_t GPUAUX_CALL GPU_InitCAPI() {
    switch (gpuaux::OpenLayer()) {
        case gpuaux::OpenOutcome::kOpen:
            return kGpuOk;
        case gpuaux::OpenOutcome::kDeviceListNoMemory:
        case gpuaux::OpenOutcome::kOutputListNoMemory:
            return kGpuNoMemory;
        case gpuaux::OpenOutcome::kOutputsUnavailable:
            return kGpuNoOutput;
        case gpuaux::OpenOutcome::kPanelInUse:
            return kGpuPanelInUse;
        case gpuaux::OpenOutcome::kPanelLockFailed:
            return kGpuPanelLockFailed;
        case gpuaux::OpenOutcome::kLibraryUnavailable:
            break;
    }
    // With no default label above, an outcome added later without a case would come out as 3.
    return kGpuNoDevice;
}

GPUAUX_EXPORT std::int32_t GPUAUX_CALL GPU_DeInitCAPI() {
    // Consults no record of an opening, so it also releases the layer that a CGPLib object sharing
    // this state opened.
    gpuaux::ReleaseLayer();
    return kGpuOk;
}

GPUAUX_EXPORT std::int32_t GPUAUX_CALL GPU_NativeAuxCAPI(std::int32_t direction,
                                                         std::uint32_t address, std::uint8_t length,
                                                         std::uint8_t* buffer) {
    switch (gpuaux::Transact(direction, address, length, buffer)) {
        case gpuaux::AuxOutcome::kDone:
            return kGpuOk;
        // A length of 17 comes back as 5 here, where CGPLib::NativeAuxCAPI gives -1.
        case gpuaux::AuxOutcome::kLengthTooLong:
            return kGpuBadLength;
        case gpuaux::AuxOutcome::kFailed:
            break;
    }
    return kGpuAuxFailed;
}

}  // extern "C"
