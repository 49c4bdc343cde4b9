/*
 * Keeps a process-wide list of resources, filled by RegisterResource and searched by type and id.
 */
#include <string>
#include <vector>

#include "resource_registry.h"

namespace platform {
namespace {

struct Entry {
    std::wstring type;
    int id;
    ResourceBytes bytes;
};

std::vector<Entry>& Registry() {
    // Built on first use, so static initializers in other files can register in whatever order
    // they run.
    static std::vector<Entry> entries;
    return entries;
}

}  // namespace

void RegisterResource(const wchar_t* type, int id, const std::uint8_t* data, std::size_t size) {
    Registry().push_back({type, id, {data, size}});
}

std::optional<ResourceBytes> FindRegisteredResource(const wchar_t* type, int id) {
    for (const Entry& entry : Registry()) {
        // With duplicates, the earliest registration wins.
        if (entry.type == type && entry.id == id) {
            return entry.bytes;
        }
    }
    return std::nullopt;
}

}  // namespace platform
