/*
 * Joins the last library folder listed for an address in this code with the platform's file name
 * for ControlLib.
 */
#include "platform/module.h"
#include "sim_panel_file.h"

namespace testsupport {
namespace {

const int kSimLibraryAnchor = 0;

}  // namespace

std::filesystem::path SimLibraryPath() {
    const auto folders = platform::LibraryFoldersBeside(&kSimLibraryAnchor);
    return folders.back() / platform::SharedLibraryFileName("ControlLib");
}

}  // namespace testsupport
