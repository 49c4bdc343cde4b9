// Zelvo: the unattended panel firmware updater. One pass per process; the exit code is its only
// outcome.
#include "updater/zelvo_app.h"

namespace {

CZelvoApp theApp;

}  // namespace

int main(int argc, char** argv) {
    return RunApplication(argc, argv);
}
