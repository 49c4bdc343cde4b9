// Loading shared libraries at run time. Where a library may come from is a security decision
// that differs per platform, so it is made here and nowhere else.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

using ModuleHandle = void*;

// "ControlLib" -> "libControlLib.so" or "ControlLib.dll".
std::string SharedLibraryFileName(std::string_view baseName);

// "zelvo" -> "zelvo" or "zelvo.exe".
std::string ProgramFileName(std::string_view baseName);

// Folder of the program or library that contains the given code or data address, resolved from
// the module's own location (never from the current directory or argv[0]).
std::filesystem::path ModuleDirectory(const void* addressInModule);

// Folders in which a library shipped with the module at `addressInModule` is looked for: the
// module's own folder and, on POSIX, beside a program's bin/ the installed tree's
// lib/panel-firmware-tools/ and the build tree's lib/, in this order (lib/ last).
std::vector<std::filesystem::path> LibraryFoldersBeside(const void* addressInModule);

// Loads a library from an absolute path; null when it cannot be loaded.
ModuleHandle LoadModuleFile(const std::filesystem::path& file);

// Loads a runtime component that the platform installs (the graphics control library) from the
// only places this platform trusts for it: the system directory on Windows; on POSIX the folders
// of LibraryFoldersBeside. Null when it is not there or cannot be loaded.
ModuleHandle LoadTrustedRuntime(std::string_view baseName, const void* addressInModule);
// The folders LoadTrustedRuntime looks in, for a person to be told where a runtime was looked for.
std::vector<std::filesystem::path> TrustedRuntimeFolders(const void* addressInModule);

void* FindSymbol(ModuleHandle module, const char* name);

// Unloading a null handle does nothing.
void UnloadModule(ModuleHandle module);

// Last loader error text, for diagnostics only.
std::string LastModuleError();

}  // namespace platform

namespace platform {

// Whether the library at this path is loaded in the process now; never loads it.
bool IsModuleLoaded(const std::filesystem::path& file);

}  // namespace platform
