#include <windows.h>
#include <objbase.h>

#include "native_dialog.h"

namespace platform {

bool InitCommonControls(std::uint32_t classes) {
    return native::InitCommonControlClasses(classes);
}

bool StartCom() {
    return SUCCEEDED(CoInitialize(nullptr));
}

void EndCom() {
    CoUninitialize();
}

}  // namespace platform
