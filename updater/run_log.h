// Where the updater's run log lines go. Every line is built in full where its step happens; a
// sink that cannot be written is ignored and never changes the course of a pass.
#pragma once

#include <string>

// Appends the line, UTF-8 encoded, to the file that ZELVO_LOG names (if any) and hands it to the
// debugger output where the platform has one.
void SinkLogLine(const std::wstring& line);

// The text with each control character (below 0x20, and 0x7F) written as \xHH, so that text from
// outside, such as the command line, cannot end a log line early or forge one of its own.
std::wstring EscapeControlCharacters(const std::wstring& text);
