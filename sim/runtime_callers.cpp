/*
 * Keeps one heap-allocated tree of adapters and outputs for each open caller and uses the objects'
 * addresses as handles. Join builds a tree, the Find methods search all the trees by address, and
 * Leave destroys one. The state is the callers_ list alone: once it is empty, each lookup answers
 * uninitialized.
 */
#include "sim/runtime_callers.h"

#include <algorithm>

#include "sim/sim_result.h"

namespace tcon_sim {

ctl::ApiHandle RuntimeCallers::Join(const std::vector<std::vector<OutputKind>>& adapters) {
    auto caller = std::make_unique<Caller>();
    for (const auto& kinds : adapters) {
        auto adapter = std::make_unique<ctl::AdapterObject>();
        // Taken before the push, so it equals the adapter's place in the list: two adapters get 0
        // and 1. Output positions below work the same way and restart at 0 for each adapter.
        adapter->index = static_cast<std::uint32_t>(caller->adapters.size());
        for (const OutputKind kind : kinds) {
            auto output = std::make_unique<ctl::OutputObject>();
            output->kind = kind;
            output->adapter = adapter->index;
            output->position = static_cast<std::uint32_t>(adapter->outputs.size());
            adapter->outputs.push_back(std::move(output));
        }
        caller->adapters.push_back(std::move(adapter));
    }
    callers_.push_back(std::move(caller));
    // The handle is the address of a member inside the heap-allocated Caller, so it stays valid
    // when callers_ grows or erases other entries. Holding Caller by value would break that.
    return &callers_.back()->api;
}

ctl::Result RuntimeCallers::Leave(ctl::ApiHandle api) {
    if (const ctl::Result found = FindApi(api, nullptr); found != ctl::kSuccess) {
        return found;
    }
    // Frees the caller's adapters and outputs too, which ends their handles along with the API
    // handle.
    std::erase_if(callers_, [api](const auto& caller) { return &caller->api == api; });
    return ctl::kSuccess;
}

ctl::Result RuntimeCallers::FindApi(
    ctl::ApiHandle api, const std::vector<std::unique_ptr<ctl::AdapterObject>>** adapters) const {
    // Tested before the null check, so a null handle with no caller open gives uninitialized, not
    // the null-handle result.
    if (callers_.empty()) {
        return kCtlErrorUninitialized;
    }
    if (api == nullptr) {
        return kCtlErrorInvalidNullHandle;
    }
    for (const auto& caller : callers_) {
        if (&caller->api == api) {
            if (adapters != nullptr) {
                *adapters = &caller->adapters;
            }
            return ctl::kSuccess;
        }
    }
    return kCtlErrorInvalidApiHandle;
}

ctl::Result RuntimeCallers::FindAdapter(ctl::AdapterHandle handle,
                                        const ctl::AdapterObject** found) const {
    if (callers_.empty()) {
        return kCtlErrorUninitialized;
    }
    if (handle == nullptr) {
        return kCtlErrorInvalidNullHandle;
    }
    for (const auto& caller : callers_) {
        for (const auto& adapter : caller->adapters) {
            if (adapter.get() == handle) {
                *found = adapter.get();
                return ctl::kSuccess;
            }
        }
    }
    return kCtlErrorNullOsAdapterHandle;
}

ctl::Result RuntimeCallers::FindOutput(ctl::OutputHandle handle,
                                       const ctl::OutputObject** found) const {
    if (callers_.empty()) {
        return kCtlErrorUninitialized;
    }
    if (handle == nullptr) {
        return kCtlErrorInvalidNullHandle;
    }
    for (const auto& caller : callers_) {
        for (const auto& adapter : caller->adapters) {
            for (const auto& output : adapter->outputs) {
                if (output.get() == handle) {
                    *found = output.get();
                    return ctl::kSuccess;
                }
            }
        }
    }
    return kCtlErrorNullOsDisplayOutputHandle;
}

}  // namespace tcon_sim
