// The list answer of a runtime's enumerate calls, as our own implementations give it: the first
// call, with a count of zero, asks how many there are; then the caller passes room for that many.
// Never more than there is room for, and never more than there are.
#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

namespace runtime_impl {

template <typename Handle, typename Owned>
void Enumerate(const std::vector<std::unique_ptr<Owned>>& items, std::uint32_t* count,
               Handle* list) {
    if (*count == 0) {
        *count = static_cast<std::uint32_t>(items.size());
        return;
    }
    const std::uint32_t filled = std::min(*count, static_cast<std::uint32_t>(items.size()));
    for (std::uint32_t i = 0; i < filled; ++i) {
        list[i] = items[i].get();
    }
    *count = filled;
}

}  // namespace runtime_impl
