// The graphics runtimes the layer speaks, in the order it asks them: one line each. A runtime is
// one file of gpuaux/ that defines its maker; the layer and the programs learn of it from here.
#pragma once

#include "gpuaux/graphics_runtime.h"

#define GPUAUX_RUNTIMES(RUNTIME)     \
    RUNTIME(MakeIntelControlLibrary) \
    RUNTIME(MakeAmdDisplayLibrary)

namespace gpuaux {

#define GPUAUX_DECLARE_RUNTIME(maker) \
    std::unique_ptr<GraphicsRuntime> maker(RuntimeFailureSink note);
GPUAUX_RUNTIMES(GPUAUX_DECLARE_RUNTIME)
#undef GPUAUX_DECLARE_RUNTIME

#define GPUAUX_LIST_RUNTIME(maker) &maker,
inline constexpr RuntimeMaker kRuntimeMakers[] = {GPUAUX_RUNTIMES(GPUAUX_LIST_RUNTIME)};
#undef GPUAUX_LIST_RUNTIME

inline constexpr std::size_t kRuntimeCount = std::size(kRuntimeMakers);

}  // namespace gpuaux
