// The messages by which a program's worker reports to its window, the same numbers in both
// programs: the updater's tasks and the rework tool's pass post them to the window that shows the
// busy dots, the status line and the progress bar (UM_FINISH only the updater's).
#pragma once

#include "platform/win_types.h"

inline constexpr UINT UM_SHOW_WAIT = WM_USER + 100;
inline constexpr UINT UM_SHOW_STATUS = WM_USER + 101;
inline constexpr UINT UM_FINISH = WM_USER + 102;
inline constexpr UINT UM_SET_PROGRESS = WM_USER + 103;
