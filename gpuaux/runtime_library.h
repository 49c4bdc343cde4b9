// A graphics runtime's module as a runtime behind the seam holds it: loaded only from where the
// platform trusts a runtime to be (beside the module that holds the layer, or the system's
// folder), never from a path a caller sets, and its entry points found by name.
#pragma once

#include <string>

#include "platform/module.h"

namespace gpuaux {

class RuntimeLibrary {
  public:
    // `baseName` ("ControlLib") names the file; `anyEntry`, one of its entry points, tells the
    // folder of the file the loader took.
    RuntimeLibrary(const char* baseName, const char* anyEntry)
        : baseName_(baseName), anyEntry_(anyEntry) {}
    ~RuntimeLibrary() { Unload(); }
    RuntimeLibrary(const RuntimeLibrary&) = delete;
    RuntimeLibrary& operator=(const RuntimeLibrary&) = delete;

    // True when loaded, also when it was loaded already.
    bool Load();
    void Unload();
    bool Loaded() const { return module_ != nullptr; }
    platform::ModuleHandle Handle() const { return module_; }
    // The file the layer looks for ("libControlLib.so", "ControlLib.dll"), and the one it took;
    // empty when none is loaded.
    std::string FileName() const;
    std::string File() const;

    template <typename Fn>
    Fn Lookup(const char* name) const {
        return reinterpret_cast<Fn>(platform::FindSymbol(module_, name));
    }

  private:
    const char* baseName_;
    const char* anyEntry_;
    platform::ModuleHandle module_ = nullptr;
};

}  // namespace gpuaux
