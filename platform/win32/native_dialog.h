// The Windows dialog calls, behind plain types: the files that include <windows.h> cannot include
// our own window declarations, whose names the system headers take for macros and types.
#pragma once

#include <cstdint>
#include <string>

namespace platform::native {

using Window = void*;

// Receives the dialog's messages on its thread. `handled` false leaves a message to the dialog
// manager.
class DialogHandler {
  public:
    virtual ~DialogHandler() = default;
    virtual void Created(Window window) = 0;
    virtual void Destroyed() = 0;
    virtual std::intptr_t Message(std::uint32_t message, std::uintptr_t wParam,
                                  std::intptr_t lParam, bool& handled) = 0;
    // The icon that a minimised window draws, or null.
    virtual const void* Icon() const = 0;
};

// Runs the program's dialog resource `templateId` modally; -1 when it cannot be created.
std::intptr_t RunDialog(int templateId, DialogHandler& handler);
void EndDialog(Window window, std::intptr_t result);

// Control 0 is the window itself.
void SetText(Window window, int controlId, const std::wstring& text);
void ShowControl(Window window, int controlId, bool show);
void EnableControl(Window window, int controlId, bool enable);
void SetProgressRange(Window window, int controlId, int low, int high);
void SetProgressPosition(Window window, int controlId, int position);
void SetIcon(Window window, bool big, const void* icon);

void StartTimer(Window window, std::uintptr_t id, std::uint32_t elapseMs);
void StopTimer(Window window, std::uintptr_t id);

// False when the window's thread did not take the message within the time-out.
bool SendWithTimeout(Window window, std::uint32_t message, std::uintptr_t wParam,
                     std::intptr_t lParam, std::uint32_t timeoutMs, std::intptr_t& answer);

const void* LoadProgramIcon(int resourceId);
bool InitCommonControlClasses(std::uint32_t classes);

}  // namespace platform::native
