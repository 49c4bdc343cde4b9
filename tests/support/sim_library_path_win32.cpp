/*
 * Builds the library's path in the Windows system directory.
 */
#include <windows.h>

#include <array>

#include "platform/module.h"
#include "sim_panel_file.h"

namespace testsupport {

std::filesystem::path SimLibraryPath() {
    std::array<wchar_t, MAX_PATH> folder{};
    const UINT length = GetSystemDirectoryW(folder.data(), static_cast<UINT>(folder.size()));
    // Zero means failure, and a length not below the buffer's size means the path did not fit.
    if (length == 0 || length >= folder.size()) {
        return {};
    }
    return std::filesystem::path(std::wstring(folder.data(), length)) /
           platform::SharedLibraryFileName("ControlLib");
}

}  // namespace testsupport
