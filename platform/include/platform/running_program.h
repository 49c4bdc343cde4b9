// What a library can tell about the process it runs in, whoever wrote the program: for records
// that say which program on which system produced them.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace platform {

// The program file of this process, resolved by the system (never from argv[0]); empty when it
// cannot be told.
std::filesystem::path ProgramFile();

// This process's arguments after the program name, as UTF-8, read from the system rather than
// from main's vector, so that a library sees them too.
std::vector<std::string> ProgramArguments();

// "Linux x86_64", "Windows 10.0 x86_64", "Windows 10.0 x86_64 (Wine 8.0)".
std::string SystemDescription();

// The machine's own name, as UTF-8, for a program that must keep it out of what it writes; empty
// when it cannot be told.
std::string HostName();

// A file's version as its version resource gives it ("31.0.101.4953"), for telling which graphics
// runtime a system holds; none where the file has none, and on POSIX, whose libraries carry no
// such resource.
std::optional<std::string> FileVersion(const std::filesystem::path& file);

// The kernel's graphics drivers, one line for each graphics card ("card0: i915", "card1: amdgpu
// 3.57.0" where the module gives its version); empty where the system tells none (Windows, whose
// runtimes' file versions say it instead).
std::vector<std::string> GraphicsDrivers();

}  // namespace platform
