/*
 * Finds a resource in the program's own file, or among the registered ones when it is not there.
 * Bytes from the file stay mapped with the program, so nothing is released after LockResource.
 */
#include <windows.h>

#include "../common/resource_registry.h"

namespace platform {

std::optional<ResourceBytes> FindResourceBytes(const wchar_t* type, int id) {
    HRSRC resource = FindResourceW(nullptr, MAKEINTRESOURCEW(id), type);
    if (resource == nullptr) {
        return FindRegisteredResource(type, id);
    }
    const DWORD size = SizeofResource(nullptr, resource);
    HGLOBAL loaded = LoadResource(nullptr, resource);
    const void* bytes = loaded != nullptr ? LockResource(loaded) : nullptr;
    if (bytes == nullptr) {
        return std::nullopt;
    }
    return ResourceBytes{static_cast<const std::uint8_t*>(bytes), size};
}

}  // namespace platform
