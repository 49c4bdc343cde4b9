#include "platform/module.h"
#include "sim_panel_file.h"

namespace testsupport {
namespace {

const int kModuleAnchor = 0;

}  // namespace

std::filesystem::path SimLibraryPath() {
    const auto folders = platform::LibraryFoldersBeside(&kModuleAnchor);
    return folders.back() / platform::SharedLibraryFileName("ControlLib");
}

}  // namespace testsupport
