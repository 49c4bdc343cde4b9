// What the updater's two tasks need of the program around them: the window they report to and
// the application object that holds the image and the chip. The tasks reach the window only
// through these calls and the window messages below.
#pragma once

#include <cstdint>
#include <string>

#include "engine/flash_journal.h"
#include "engine/machine_hold.h"
#include "engine/result_codes.h"
#include "engine/tcon_access.h"
#include "engine/tcon_protocol.h"
#include "engine/window_messages.h"
#include "platform/win_types.h"

// Option bits of the command word.
inline constexpr std::uint16_t CMD_CFG = 0x0001;
inline constexpr std::uint16_t CMD_FW = 0x0002;
inline constexpr std::uint16_t CMD_VERSION = 0x0100;
inline constexpr std::uint16_t CMD_FILE = 0x0200;
inline constexpr std::uint16_t CMD_VEC = 0x1000;

// Image kinds.
inline constexpr std::int32_t vec_cfg = 0;
inline constexpr std::int32_t vec_code = 1;

inline constexpr std::uint32_t kImageBufferSize = protocol::flash::kMaxImageBytes;

class ITaskWindow {
  public:
    virtual ~ITaskWindow() = default;
    virtual void SetStatusText(std::wstring text) = 0;
    virtual void ShowWaitText(std::int32_t index) = 0;
    virtual HWND WindowHandle() = 0;
};

class IUpdaterHost {
  public:
    virtual ~IUpdaterHost() = default;
    virtual CTconAccess& Tcon() = 0;
    virtual std::uint16_t CommandWord() const = 0;
    virtual std::int32_t ImageKind() const = 0;
    virtual std::uint8_t SectorCount() const = 0;
    virtual const std::uint8_t* ImageBuffer() const = 0;
    virtual std::uint8_t* ReadBackBuffer() = 0;
    virtual std::int32_t WriteLog(std::wstring line) = 0;
    virtual std::int32_t ReportError(std::int32_t code, std::uint32_t step) = 0;
    // Where the update keeps its backup of the sectors it erases until the panel is verified.
    virtual IFlashJournal& Journal() = 0;
    // What keeps the machine from ending the update: its power, sleep and shut-down.
    virtual IMachineHold& Hold() = 0;
};

// Both tasks are handed the program around them by the window that runs them, which holds it
// already; RC_NO_WINDOW (the update) or RC_NULL (the check) when either is missing.

// The flash update: rework mode, protection lifted, erase, program, read back, compare.
ResultCode UpdateFlash(IUpdaterHost* host, ITaskWindow* window);

// Reads one version value, from the panel or the loaded image, into a version file.
ResultCode CheckVersion(IUpdaterHost* host, ITaskWindow* window);
