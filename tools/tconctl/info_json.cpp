// For scripts that check many notebooks: numbers are JSON numbers, and what was not read is null
// rather than a placeholder a script could take for a value.
#include <nlohmann/json.hpp>

#include "gpuaux/aux_layer.h"
#include "layer_report.h"
#include "panel_info.h"

nlohmann::json PanelInfoKeys(const PanelInfo& info) {
    const bool inMode = info.inReworkMode != 0;
    const gpuaux::LayerReport& report = gpuaux::Report();
    nlohmann::json journals = nlohmann::json::array();
    for (const WaitingJournal& journal : info.journals) {
        journals.push_back({{"file", journal.file},
                            {"program", journal.program},
                            {"sectors", journal.sectors},
                            {"sink_id", journal.sinkId},
                            {"problem", journal.problem}});
    }
    const nlohmann::json object = {
        {"runtime", RuntimeKey(report.runtime)},
        {"panel_output", {{"adapter", report.panelAdapter}, {"output", report.panelOutput}}},
        {"psr", PsrKey(report.psr)},
        {"dpcd_revision", info.dpcdRevision},
        {"rework_mode", inMode},
        {"firmware_version", info.FirmwareVersion()},
        {"configuration_version", info.ConfigVersion()},
        {"build_date",
         {{"year", info.BuildYear()}, {"month", info.build[2]}, {"day", info.build[3]}}},
        {"status_reg1", inMode ? nlohmann::json(info.status[0]) : nlohmann::json(nullptr)},
        {"status_reg2", inMode ? nlohmann::json(info.status[1]) : nlohmann::json(nullptr)},
        {"journals", journals},
    };
    return object;
}

nlohmann::json PanelInfoUnread() {
    nlohmann::json object = PanelInfoKeys(PanelInfo{});
    for (auto& [key, value] : object.items()) {
        value = nullptr;
    }
    return object;
}
