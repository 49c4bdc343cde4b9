// A second process for the persistence tests: powers the panel named on the command line on,
// unlocks it, rewrites part of a sector and leaves, either closing the library or dying without
// any clean-up, as a killed tool would.
#include <cstdlib>
#include <cstring>
#include <exception>
#include <iostream>

#include "tests/sim/aux_port.h"
#include "tests/sim/mailbox_driver.h"
#include "tests/sim/persistence_scenario.h"

int main(int argc, char** argv) {
    using namespace tcon_sim;
    using namespace tcon_sim::testing;
    if (argc != 3) {
        std::cerr << "usage: sim_panel_helper PANEL.json close|abandon\n";
        return 2;
    }
    const bool abandon = std::strcmp(argv[2], "abandon") == 0;
    try {
        const std::filesystem::path panelFile = argv[1];
        ControlLibSim library([&] { return std::optional(panelFile); });
        ctl::ApiHandle api = nullptr;
        LibraryPort port(library, PowerOnFirstOutput(library, api));
        MailboxDriver tcon(port);
        if (!tcon.RequestRework()) {
            return 3;
        }
        tcon.WriteStatus(kScenarioStatus1, kScenarioStatus2);
        tcon.Erase(kScenarioSector);
        tcon.Program(kScenarioProgramAddress, ScenarioBytes());
        if (abandon) {
            // No destructor, no atexit handler, no stream flush: what a kill leaves.
            std::_Exit(0);
        }
        return library.Close(api) == ctl::kSuccess ? 0 : 4;
    } catch (const std::exception& error) {
        std::cerr << "sim_panel_helper: " << error.what() << '\n';
        return 5;
    }
}
