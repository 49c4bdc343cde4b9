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
    nlohmann::json previous = nlohmann::json::array();
    const auto number = [](const std::optional<std::uint16_t>& value) {
        return value ? nlohmann::json(*value) : nlohmann::json(nullptr);
    };
    for (const PreviousState& state : info.previousStates) {
        previous.push_back({{"file", state.file},
                            {"program", state.program},
                            {"sectors", state.sectors},
                            {"kept_at", state.keptAt},
                            {"firmware_version", number(state.versions.firmware)},
                            {"configuration_version", number(state.versions.configuration)},
                            {"sink_id", state.sinkId},
                            {"problem", state.problem}});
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
        {"previous_states", previous},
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
