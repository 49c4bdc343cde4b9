// The rework tool's chip class: the TCON mailbox over the AUX layer's class form, with fixed
// addresses, the variant-2 frames and the tool's own result values.
#pragma once

#include <cstdint>

#include "engine/tcon_protocol.h"
#include "gpuaux/gp_lib.h"

inline constexpr std::int32_t kTavikOk = 0;
inline constexpr std::int32_t kTavikFailed = -1;           // not ready, or a frame not sent
inline constexpr std::int32_t kTavikFlashTimeout = -4097;  // erase, program, status registers
inline constexpr std::int32_t kTavikDataFailed = -4098;    // not open, or a data transfer failed
inline constexpr std::int32_t kTavikRegTimeout = -4099;    // register access, page read

class CTQ7251X : public CGPLib {
  public:
    using Frame = protocol::Frame;

    ~CTQ7251X() override = default;

    // The value is written only when the read succeeded.
    std::int32_t ReadReg(std::uint16_t reg, std::uint8_t& value);
    std::int32_t WriteReg(std::uint16_t reg, std::uint8_t value);
    // direction 1 writes, 0 reads; a length over 16 moves length / 16 pieces of 16 bytes.
    std::int32_t TransferData(std::int32_t direction, std::uint32_t length, std::uint8_t* buffer);

    // One frame into the command window; 0, or the AUX layer's failure value.
    std::int32_t SendFrame(const Frame& frame);
    // The pause after a frame and up to `reads` status reads; a failed read keeps the busy state
    // of the one before (idle before the first).
    std::int32_t BusyWait(int reads, std::int32_t timeoutValue);
};
