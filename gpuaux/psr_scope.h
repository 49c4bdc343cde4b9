// Panel Self Refresh off for as long as the AUX layer is open: the runtime makes no AUX
// transaction to a panel that refreshes itself, and a panel left with it off draws more power for
// good. The destructor puts back what the constructor switched off, so that every way out of the
// layer, a failed opening included, leaves the setting as it was found.
#pragma once

#include "gpuaux/aux_layer.h"
#include "gpuaux/control_lib_api.h"

namespace gpuaux {

// Told of every result of the runtime that means a failure.
using RuntimeFailureNote = void (*)(CtlResult result, const char* call);

class PsrOffScope {
  public:
    // Null entry points count as a runtime without the setting.
    PsrOffScope(CtlDisplayOutputHandle output, PfnCtlPowerSetting get, PfnCtlPowerSetting set,
                RuntimeFailureNote note);
    ~PsrOffScope();
    PsrOffScope(const PsrOffScope&) = delete;
    PsrOffScope& operator=(const PsrOffScope&) = delete;

    LowPowerState State() const { return state_; }
    // Puts back what the constructor switched off, once; false when the runtime refused (the
    // state is then kLeftOff). The destructor does it when nobody asked first.
    bool Restore();

  private:
    CtlDisplayOutputHandle output_;
    PfnCtlPowerSetting set_;
    RuntimeFailureNote note_;
    CtlPowerSettings found_{};
    LowPowerState state_ = LowPowerState::kUnknown;
    bool restored_ = false;
};

}  // namespace gpuaux
