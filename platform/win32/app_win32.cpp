// windows.h stays in a block of its own, first: the other system headers need its declarations.
#include <windows.h>

#include <objbase.h>

#include <vector>

#include "native_dialog.h"
#include "platform/command_line.h"
#include "platform/system_services.h"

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

void RegisterForRestart() {
    const auto arguments = CommandLineArguments();
    if (!arguments || arguments->empty()) {
        return;
    }
    const std::wstring restartArguments =
        QuoteCommandLine(std::vector<std::wstring>(arguments->begin() + 1, arguments->end()));
    // The system takes no longer command line; then the program is not restarted.
    constexpr std::size_t kLongestRestartCommandLine = 1024;
    if (restartArguments.size() < kLongestRestartCommandLine) {
        RegisterApplicationRestart(restartArguments.c_str(), 0);
    }
}

}  // namespace platform
