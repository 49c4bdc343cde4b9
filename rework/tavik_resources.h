// The rework tool's window template, icon and control ids.
#pragma once

#include "platform/dialog.h"

// These ids join the template below to the dialog's code, which addresses a control by the same
// constant that the template gives it. A control added here needs an id that no other control in
// the template uses, or lookups by id become ambiguous.
inline constexpr int IDD_UPDATE_DIALOG = 160;
inline constexpr int IDR_MAINFRAME = 128;
inline constexpr int IDC_UPDATE_BUTTON = 1049;
inline constexpr int IDC_PROGRESS = 1050;
inline constexpr int IDC_STATUS = 1051;
inline constexpr int IDC_BUSY_DOTS = 1052;

inline const DialogTemplate kUpdateDialogTemplate{
    IDD_UPDATE_DIALOG,
    L"Dialog",
    275,
    34,
    0x80C808C8,  // pop-up, caption, system menu, modal frame, centred
    0,
    {
        {IDC_BUSY_DOTS, ControlKind::kStatic, L"[ .... ]", 7, 7, 20, 8, 0x50000000},
        {IDC_PROGRESS, ControlKind::kProgress, L"", 32, 8, 99, 8, 0x50800000},
        {IDC_STATUS, ControlKind::kStatic,
         L"[ -  -  -  -  -  -  -  -  -  -  -  -  -  -  -  -  -  - ]", 7, 17, 125, 8, 0x50000000},
        {IDC_UPDATE_BUTTON, ControlKind::kButton, L"Update", 225, 10, 43, 17, 0x50010000},
    }};
