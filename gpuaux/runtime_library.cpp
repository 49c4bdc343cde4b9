#include "gpuaux/runtime_library.h"

namespace gpuaux {
namespace {

// In the module that holds the layer, so the runtimes are looked for where the layer looks.
const int kLayerModuleAnchor = 0;

}  // namespace

bool RuntimeLibrary::Load() {
    if (module_ == nullptr) {
        module_ = platform::LoadTrustedRuntime(baseName_, &kLayerModuleAnchor);
    }
    return module_ != nullptr;
}

void RuntimeLibrary::Unload() {
    platform::UnloadModule(module_);
    module_ = nullptr;
}

std::string RuntimeLibrary::FileName() const {
    return platform::SharedLibraryFileName(baseName_);
}

std::string RuntimeLibrary::File() const {
    const void* entry = platform::FindSymbol(module_, anyEntry_);
    if (entry == nullptr) {
        return {};
    }
    return (platform::ModuleDirectory(entry) / FileName()).string();
}

}  // namespace gpuaux
