#include "tests/windows/expected_programs.h"
#include "updater/zelvo_resources.h"

ExpectedProgram ExpectedZelvo() {
    return {"Zelvo",
            ZELVO_FILE_NAME,
            &kZelvoDialogTemplate,
            9,
            IDR_MAINFRAME,
            {0, 0, 0, 6},
            L"Zelvo",
            L"Zelvo panel firmware updater",
            // Other programs find the AUX functions in the updater by these plain names.
            {"GPU_DeInitCAPI", "GPU_InitCAPI", "GPU_NativeAuxCAPI"}};
}
