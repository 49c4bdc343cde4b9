// The callers of one runtime. The runtime counts them: each ctlInit while another caller is open
// joins the same runtime and gets an API handle and adapter and output handles of its own, valid
// until that caller closes. Handles are compared, never followed, until found among our own
// objects, so a stale or foreign pointer is answered, never dereferenced.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "sim/ctl_records.h"
#include "sim/panel_config.h"

struct tcon_sim::ctl::ApiObject {};
struct tcon_sim::ctl::OutputObject {
    tcon_sim::OutputKind kind = tcon_sim::OutputKind::kDetachedDp;
    std::uint32_t adapter = 0;
    std::uint32_t position = 0;
};
struct tcon_sim::ctl::AdapterObject {
    std::uint32_t index = 0;
    std::vector<std::unique_ptr<tcon_sim::ctl::OutputObject>> outputs;
};

namespace tcon_sim {

class RuntimeCallers {
  public:
    bool Empty() const { return callers_.empty(); }

    // A new caller with handles of its own for these adapters and outputs.
    ctl::ApiHandle Join(const std::vector<std::vector<OutputKind>>& adapters);
    // kSuccess when the caller was open and has now left.
    ctl::Result Leave(ctl::ApiHandle api);

    // Each answers the runtime's result for a handle of its kind: uninitialized with no caller
    // open, the null-handle result for null, the invalid-handle result of the kind for a handle
    // that is no live one (a closed caller's, or none of ours).
    ctl::Result FindApi(ctl::ApiHandle api,
                        const std::vector<std::unique_ptr<ctl::AdapterObject>>** adapters) const;
    ctl::Result FindAdapter(ctl::AdapterHandle handle, const ctl::AdapterObject** found) const;
    ctl::Result FindOutput(ctl::OutputHandle handle, const ctl::OutputObject** found) const;

  private:
    struct Caller {
        ctl::ApiObject api;
        std::vector<std::unique_ptr<ctl::AdapterObject>> adapters;
    };
    std::vector<std::unique_ptr<Caller>> callers_;
};

}  // namespace tcon_sim
