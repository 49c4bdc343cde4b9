// Text conversions between the programs' wide strings and the encodings outside them.
#pragma once

#include <cstdarg>
#include <optional>
#include <string>

namespace platform {

// printf-style formatting of wide text (%d, %04X, %ls, ...).
std::wstring FormatW(const wchar_t* format, ...);

// UTF-8, for log sinks; unpaired surrogates become U+FFFD.
std::string ToUtf8(const std::wstring& text);

// The system's narrow encoding for file names and file texts (the ANSI code page on Windows, the
// locale's encoding elsewhere); nothing when a character has no narrow form.
std::optional<std::string> ToNarrow(const std::wstring& text);
std::wstring FromNarrow(const std::string& text);

// A text that comes from outside (a file name, a line of a file) as one line a person can read on
// a terminal or in a log: its control characters as \xNN, so that a line end or a terminal's
// control sequence in it cannot forge a line of its own; with `ascii`, every byte above 0x7E too.
std::string ShownOnOneLine(const std::string& text, bool ascii = false);

}  // namespace platform
