/*
 * Forwards each port call to the GPU_ C functions and returns their codes unchanged.
 */
#include "engine/aux_port.h"
#include "gpuaux/gpuaux.h"

namespace {

class LayerPort final : public IAuxPort {
  public:
    std::int32_t Init() override { return GPU_InitCAPI(); }
    std::int32_t DeInit() override { return GPU_DeInitCAPI(); }
    std::int32_t NativeAux(std::int32_t direction, std::uint32_t address, std::uint8_t length,
                           std::uint8_t* buffer) override {
        return GPU_NativeAuxCAPI(direction, address, length, buffer);
    }
};

}  // namespace

IAuxPort& GpuAuxPort() {
    // Built on the first call; later callers all share this one object.
    static LayerPort port;
    return port;
}
