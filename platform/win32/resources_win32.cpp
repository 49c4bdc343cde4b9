#include <windows.h>

#include "platform/resources.h"

namespace platform {

std::optional<ResourceBytes> FindResourceBytes(const wchar_t* type, int id) {
    HRSRC resource = FindResourceW(nullptr, MAKEINTRESOURCEW(id), type);
    if (resource == nullptr) {
        return std::nullopt;
    }
    const DWORD size = SizeofResource(nullptr, resource);
    HGLOBAL loaded = LoadResource(nullptr, resource);
    const void* bytes = loaded != nullptr ? LockResource(loaded) : nullptr;
    if (bytes == nullptr) {
        return std::nullopt;
    }
    return ResourceBytes{static_cast<const std::uint8_t*>(bytes), size};
}

// Windows programs carry their resources in their resource section.
void RegisterResource(const wchar_t*, int, const std::uint8_t*, std::size_t) {}

}  // namespace platform
