/*
 * Answers resource lookups by passing them unchanged to the registry.
 */
#include "../common/resource_registry.h"

namespace platform {

std::optional<ResourceBytes> FindResourceBytes(const wchar_t* type, int id) {
    return FindRegisteredResource(type, id);
}

}  // namespace platform
