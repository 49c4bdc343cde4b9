// The updater's resources: its progress window's template, icon and control ids.
#pragma once

#include "platform/dialog.h"

inline constexpr int IDD_ZELVO_DIALOG = 102;
inline constexpr int IDR_MAINFRAME = 128;
inline constexpr int IDC_PROGRESS = 1000;
inline constexpr int IDC_STATUS = 1001;

// A thin-bordered pop-up that stays on top, with a status line above a progress bar and a hidden
// default button that only carries the dialog's default command.
inline const DialogTemplate kZelvoDialogTemplate{
    IDD_ZELVO_DIALOG,
    L"",
    202,
    36,
    0x90800048,
    0x00040008,
    {
        {IDOK, ControlKind::kButton, L"\uD655\uC778", 181, 9, 11, 8, 0x40010001},
        {IDC_PROGRESS, ControlKind::kProgress, L"", 7, 20, 188, 9, 0x50800000},
        {IDC_STATUS, ControlKind::kStatic, L"Wait.", 10, 9, 167, 8, 0x50020000},
    }};
