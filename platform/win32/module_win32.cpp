#include <windows.h>

#include <array>

#include "platform/module.h"
#include "platform/text.h"

namespace platform {

std::string SharedLibraryFileName(std::string_view baseName) {
    return std::string(baseName) + ".dll";
}

std::string ProgramFileName(std::string_view baseName) {
    return std::string(baseName) + ".exe";
}

std::filesystem::path ModuleDirectory(const void* addressInModule) {
    HMODULE module = nullptr;
    // The address picks the module that contains it, which may be a DLL rather than the program.
    // The reference count is left unchanged, so no FreeLibrary is due here.
    if (!GetModuleHandleExW(
            GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
            static_cast<LPCWSTR>(addressInModule), &module)) {
        return {};
    }
    std::array<wchar_t, 32768> name{};
    const DWORD length = GetModuleFileNameW(module, name.data(), static_cast<DWORD>(name.size()));
    // A name that does not fit is cut and reported with the full buffer size, so a length equal to
    // the size means failure too.
    if (length == 0 || length >= name.size()) {
        return {};
    }
    return std::filesystem::path(std::wstring(name.data(), length)).parent_path();
}

std::vector<std::filesystem::path> LibraryFoldersBeside(const void* addressInModule) {
    const std::filesystem::path dir = ModuleDirectory(addressInModule);
    if (dir.empty()) {
        return {};
    }
    return {dir};
}

ModuleHandle LoadModuleFile(const std::filesystem::path& file) {
    if (!file.is_absolute()) {
        return nullptr;
    }
    // With this flag the file's own folder is searched first for the DLLs it depends on; Windows
    // defines that only for an absolute path, hence the check above.
    return LoadLibraryExW(file.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
}

// The graphics driver installs its control library in the system directory; nowhere else is
// trusted to supply code that runs with the caller's rights.
ModuleHandle LoadTrustedRuntime(std::string_view baseName, const void*) {
    const std::wstring name = FromNarrow(SharedLibraryFileName(baseName));
    return LoadLibraryExW(name.c_str(), nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
}

std::vector<std::filesystem::path> TrustedRuntimeFolders(const void*) {
    std::wstring folder(MAX_PATH, L'\0');
    const UINT length = GetSystemDirectoryW(folder.data(), static_cast<UINT>(folder.size()));
    if (length == 0 || length >= folder.size()) {
        return {};
    }
    folder.resize(length);
    return {std::filesystem::path(folder)};
}

void* FindSymbol(ModuleHandle module, const char* name) {
    if (module == nullptr) {
        return nullptr;
    }
    return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(module), name));
}

void UnloadModule(ModuleHandle module) {
    if (module != nullptr) {
        FreeLibrary(static_cast<HMODULE>(module));
    }
}

std::string LastModuleError() {
    // The code is kept per thread and later system calls may overwrite it, so ask straight after
    // the failure.
    return "error " + std::to_string(GetLastError());
}

bool IsModuleLoaded(const std::filesystem::path& file) {
    return GetModuleHandleW(file.c_str()) != nullptr;
}

}  // namespace platform
