// Tavik: the unattended rework tool. Rewrites a panel whose firmware is older than the images it
// carries and records pass, fail or skip in Update.txt.
#include "rework/tavik_app.h"

namespace {

CTavikApp theApp;

}  // namespace

int main(int argc, char** argv) {
    return RunApplication(argc, argv);
}
