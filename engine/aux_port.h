// The chip access object's only way to the AUX channel: the AUX layer's three functions, behind
// an interface so that a test can script the channel transaction by transaction.
#pragma once

#include <cstdint>

class IAuxPort {
  public:
    virtual ~IAuxPort() = default;
    virtual std::int32_t Init() = 0;
    virtual std::int32_t DeInit() = 0;
    // direction 1 = write, 0 = read; length at most 16; 0 = done, anything else = failed.
    virtual std::int32_t NativeAux(std::int32_t direction, std::uint32_t address,
                                   std::uint8_t length, std::uint8_t* buffer) = 0;
};

// The AUX layer of this process (GPU_InitCAPI, GPU_DeInitCAPI, GPU_NativeAuxCAPI).
IAuxPort& GpuAuxPort();
