// Resources of the program's own module, found by type name and numeric id.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

namespace platform {

struct ResourceBytes {
    const std::uint8_t* data;
    std::size_t size;
};

// Nothing when the program holds no such resource.
std::optional<ResourceBytes> FindResourceBytes(const wchar_t* type, int id);

// Where programs carry no resource section, the files that the build links into a program
// register their bytes here before main runs.
void RegisterResource(const wchar_t* type, int id, const std::uint8_t* data, std::size_t size);

}  // namespace platform
