// The AUX layer in the form of a class that a chip class derives from. It shares the process-wide
// layer state with the free functions and has result values of its own.
#pragma once

#include <cstdint>

#include "platform/wnd.h"

class CGPLib : public CWnd {
  public:
    static constexpr std::int32_t kOk = 0;
    static constexpr std::int32_t kFailed = -1;
    static constexpr std::int32_t kOutOfMemory = 0x4000000C;
    // Another program is using the panel, or its lock could not be tried.
    static constexpr std::int32_t kPanelNotFree = -2;

    CGPLib() = default;
    ~CGPLib() override;

    // Opens the process-wide layer; needs no object. The caller records success in m_bOpen.
    static std::int32_t InitCAPI();

    // One native AUX transaction; uses no member state. A negative length is refused like one over
    // 16. 0 = done, -1 = any failure.
    std::int32_t NativeAuxCAPI(std::int32_t direction, std::uint32_t address, std::int32_t length,
                               std::uint8_t* buffer);

    // Releases the process-wide layer, but only when this object recorded the opening.
    void DeInitCAPI();

    unsigned int m_bOpen : 1 = 0;
};
