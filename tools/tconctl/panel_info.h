// What `info` tells about a panel, gathered once and printed as text or as JSON.
#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/result_codes.h"
#include "engine/tcon_protocol.h"
#include "waiting_journals.h"

class Session;

struct PanelInfo {
    std::uint8_t dpcdRevision = 0;
    std::int32_t inReworkMode = 0;
    std::uint8_t firmware[2] = {};
    std::uint8_t config[2] = {};
    std::uint8_t build[4] = {};
    std::uint8_t status[2] = {};  // read only in rework mode
    std::vector<WaitingJournal> journals;
    std::vector<PreviousState> previousStates;
    // What the panel's own registers say the driver enabled, {PSR, Panel Replay}; none from a
    // library that reports no devices.
    std::optional<std::pair<std::string, std::string>> driverRefresh;

    // The version items carry flags above the version bits.
    int FirmwareVersion() const {
        return ((firmware[0] << 8) | firmware[1]) & protocol::kFirmwareVersionBits;
    }
    int ConfigVersion() const { return (config[0] << 8) | config[1]; }
    int BuildYear() const { return (build[0] << 8) | build[1]; }
};

// Reads every fact from the panel; a failure is reported as Session::Fail does.
ResultCode GatherPanelInfo(Session& session, PanelInfo& info);

// The facts as the keys of info's JSON object (docs/tconctl.md lists them), and the same keys
// with null for a run that read none of them.
nlohmann::json PanelInfoKeys(const PanelInfo& info);
nlohmann::json PanelInfoUnread();
