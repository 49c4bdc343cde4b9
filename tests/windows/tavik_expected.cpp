/*
 * Gives the tests Tavik's expected values; the empty last list means no exports.
 */
#include "rework/tavik_resources.h"
#include "tests/windows/expected_programs.h"

ExpectedProgram ExpectedTavik() {
    return {"Tavik",      TAVIK_FILE_NAME, &kUpdateDialogTemplate,     8, IDR_MAINFRAME,
            {1, 0, 0, 1}, L"Tavik",        L"Tavik panel rework tool", {}};
}
