// An extended dialog template (DLGTEMPLATEEX) read back from the bytes of an RT_DIALOG resource.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

struct DialogResourceItem {
    std::uint32_t id;
    std::wstring windowClass;  // the predefined classes by their names ("Button", "Static", ...)
    std::wstring text;
    int x, y, width, height;
    std::uint32_t style;
    std::uint32_t exStyle;
};

struct DialogResource {
    std::uint32_t style;
    std::uint32_t exStyle;
    int x, y, width, height;
    std::wstring menu;
    std::wstring windowClass;
    std::wstring caption;
    int pointSize;  // 0 without DS_SETFONT
    std::wstring typeface;
    std::vector<DialogResourceItem> items;
};

// Throws std::runtime_error for anything but a whole extended template: a plain DLGTEMPLATE, or
// bytes that end before the template does.
DialogResource ParseDialogResource(std::span<const std::uint8_t> bytes);
