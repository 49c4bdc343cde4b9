// The platform's window behind one of our windows, for a Win32 source that includes the system's
// own headers and so cannot include our window classes beside them.
#pragma once

class CWnd;

namespace platform::detail {

// The window the system shows while a modal run lasts, else null.
void* NativeWindowOf(CWnd& window);

}  // namespace platform::detail
