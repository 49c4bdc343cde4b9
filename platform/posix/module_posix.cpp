#include "platform/module.h"

#include <dlfcn.h>
#include <link.h>
#include <unistd.h>

#include <array>
#include <system_error>

namespace platform {

std::string SharedLibraryFileName(std::string_view baseName) {
    return "lib" + std::string(baseName) + ".so";
}

std::string ProgramFileName(std::string_view baseName) {
    return std::string(baseName);
}

namespace {

std::filesystem::path ExecutablePath() {
    std::array<char, 4096> buffer{};
    const ssize_t n = ::readlink("/proc/self/exe", buffer.data(), buffer.size() - 1);
    if (n <= 0) {
        return {};
    }
    return std::filesystem::path(std::string(buffer.data(), static_cast<std::size_t>(n)));
}

}  // namespace

std::filesystem::path ModuleDirectory(const void* addressInModule) {
    Dl_info info{};
    link_map* map = nullptr;
    if (::dladdr1(addressInModule, &info, reinterpret_cast<void**>(&map), RTLD_DL_LINKMAP) == 0 ||
        map == nullptr) {
        return {};
    }
    // The main program's link map has an empty name, and dladdr would then report argv[0],
    // which may be relative to a directory we have since left, or just a name found on PATH.
    std::filesystem::path file =
        (map->l_name == nullptr || map->l_name[0] == '\0') ? ExecutablePath() : map->l_name;
    if (file.empty()) {
        return {};
    }
    std::error_code ec;
    std::filesystem::path canonical = std::filesystem::canonical(file, ec);
    if (ec) {
        return {};
    }
    return canonical.parent_path();
}

std::vector<std::filesystem::path> LibraryFoldersBeside(const void* addressInModule) {
    const std::filesystem::path dir = ModuleDirectory(addressInModule);
    if (dir.empty()) {
        return {};
    }
    // An installed tree keeps its libraries in a folder of its own under lib/, as Debian asks of
    // libraries that only its own programs load; the build tree has them in lib/ itself.
    return {dir, dir.parent_path() / "lib" / PANEL_PACKAGE_NAME, dir.parent_path() / "lib"};
}

ModuleHandle LoadModuleFile(const std::filesystem::path& file) {
    if (!file.is_absolute()) {
        return nullptr;
    }
    return ::dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
}

ModuleHandle LoadTrustedRuntime(std::string_view baseName, const void* addressInModule) {
    const std::string name = SharedLibraryFileName(baseName);
    for (const auto& folder : LibraryFoldersBeside(addressInModule)) {
        const std::filesystem::path candidate = folder / name;
        std::error_code ec;
        if (!std::filesystem::is_regular_file(candidate, ec)) {
            continue;
        }
        if (ModuleHandle module = LoadModuleFile(candidate)) {
            return module;
        }
    }
    return nullptr;
}

std::vector<std::filesystem::path> TrustedRuntimeFolders(const void* addressInModule) {
    return LibraryFoldersBeside(addressInModule);
}

void* FindSymbol(ModuleHandle module, const char* name) {
    if (module == nullptr) {
        return nullptr;
    }
    return ::dlsym(module, name);
}

void UnloadModule(ModuleHandle module) {
    if (module != nullptr) {
        ::dlclose(module);
    }
}

std::string LastModuleError() {
    const char* text = ::dlerror();
    return text != nullptr ? text : "";
}

}  // namespace platform

namespace platform {

bool IsModuleLoaded(const std::filesystem::path& file) {
    ModuleHandle module = ::dlopen(file.c_str(), RTLD_LAZY | RTLD_NOLOAD);
    if (module == nullptr) {
        return false;
    }
    ::dlclose(module);
    return true;
}

}  // namespace platform
