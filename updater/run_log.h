// Where the updater's run log lines go. Every line is built in full where its step happens; a
// sink that cannot be written is ignored and never changes the course of a pass.
#pragma once

#include <string>

// Appends the line, UTF-8 encoded, to the file that ZELVO_LOG names (if any) and hands it to the
// debugger output where the platform has one.
void SinkLogLine(const std::wstring& line);
