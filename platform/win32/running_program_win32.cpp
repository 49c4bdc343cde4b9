#include <windows.h>
// shellapi.h needs the types that windows.h declares first.
#include <shellapi.h>
#include <winver.h>

#include <array>
#include <vector>

#include "platform/running_program.h"
#include "platform/text.h"

namespace platform {

std::filesystem::path ProgramFile() {
    std::array<wchar_t, 32768> name{};
    // A null module means the program's own file, even when this code runs inside a DLL.
    const DWORD length = GetModuleFileNameW(nullptr, name.data(), static_cast<DWORD>(name.size()));
    // A full buffer means that the name was cut, and a cut path is not returned.
    if (length == 0 || length >= name.size()) {
        return {};
    }
    return std::filesystem::path(std::wstring(name.data(), length));
}

std::vector<std::string> ProgramArguments() {
    int count = 0;
    LPWSTR* vector = CommandLineToArgvW(GetCommandLineW(), &count);
    std::vector<std::string> arguments;
    // Starts at 1 to skip the program name. The null test sits in the condition, so a command line
    // that could not be split gives an empty list.
    for (int i = 1; vector != nullptr && i < count; ++i) {
        arguments.push_back(ToUtf8(vector[i]));
    }
    // The array and its strings are one block, so a single call frees them; LocalFree accepts
    // null.
    LocalFree(vector);
    return arguments;
}

std::string SystemDescription() {
    // GetVersionEx lies to programs without a manifest naming the release; ntdll tells the truth.
    using RtlGetVersionFn = LONG(WINAPI*)(OSVERSIONINFOW*);
    using WineVersionFn = const char*(CDECL*)();
    const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    std::string text = "Windows";
    OSVERSIONINFOW version{};
    // The size must be filled in before the call, since it tells the system which form of the
    // structure this is.
    version.dwOSVersionInfoSize = sizeof version;
    auto getVersion = reinterpret_cast<RtlGetVersionFn>(
        reinterpret_cast<void*>(GetProcAddress(ntdll, "RtlGetVersion")));
    if (getVersion != nullptr && getVersion(&version) == 0) {
        text += " " + std::to_string(version.dwMajorVersion) + "." +
                std::to_string(version.dwMinorVersion) + "." +
                std::to_string(version.dwBuildNumber);
    }
    SYSTEM_INFO system{};
    // Unlike GetSystemInfo, this reports the real processor to a 32-bit program on 64-bit Windows:
    // x86_64 rather than x86 on an AMD64 machine.
    GetNativeSystemInfo(&system);
    text += system.wProcessorArchitecture == PROCESSOR_ARCHITECTURE_AMD64   ? " x86_64"
            : system.wProcessorArchitecture == PROCESSOR_ARCHITECTURE_ARM64 ? " arm64"
                                                                            : " x86";
    // Wine says so through an export of its own, which Windows' ntdll does not have.
    auto wineVersion = reinterpret_cast<WineVersionFn>(
        reinterpret_cast<void*>(GetProcAddress(ntdll, "wine_get_version")));
    if (wineVersion != nullptr) {
        text += std::string(" (Wine ") + wineVersion() + ")";
    }
    return text;
}

std::string HostName() {
    std::array<wchar_t, 256> name{};
    DWORD length = static_cast<DWORD>(name.size());
    if (!GetComputerNameExW(ComputerNameDnsHostname, name.data(), &length)) {
        return {};
    }
    return ToUtf8(std::wstring(name.data(), length));
}

std::optional<std::string> FileVersion(const std::filesystem::path& file) {
    DWORD ignored = 0;
    const DWORD size = GetFileVersionInfoSizeW(file.c_str(), &ignored);
    if (size == 0) {
        return std::nullopt;
    }
    std::vector<unsigned char> data(size);
    if (!GetFileVersionInfoW(file.c_str(), 0, size, data.data())) {
        return std::nullopt;
    }
    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT length = 0;
    if (!VerQueryValueW(data.data(), L"\\", reinterpret_cast<void**>(&fixed), &length) ||
        fixed == nullptr || length < sizeof *fixed) {
        return std::nullopt;
    }
    return std::to_string(HIWORD(fixed->dwFileVersionMS)) + "." +
           std::to_string(LOWORD(fixed->dwFileVersionMS)) + "." +
           std::to_string(HIWORD(fixed->dwFileVersionLS)) + "." +
           std::to_string(LOWORD(fixed->dwFileVersionLS));
}

std::vector<std::string> GraphicsDrivers() {
    return {};
}

}  // namespace platform
