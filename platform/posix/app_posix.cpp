#include "platform/app.h"

HICON LoadAppIcon(int resourceId) {
    // The terminal view draws no icon; any non-null handle will do.
    static int icons[1];
    (void)resourceId;
    return icons;
}

namespace platform {

bool InitCommonControls(std::uint32_t) {
    return true;
}

bool StartCom() {
    return true;
}

void EndCom() {}

void RegisterForRestart() {}

}  // namespace platform
