#include <cstdio>

#include "answer.h"
#include "commands.h"
#include "control_library.h"
#include "engine/item_access.h"
#include "gpuaux/aux_layer.h"
#include "layer_report.h"
#include "panel_info.h"
#include "session.h"

namespace {

// Each pair is an item number and the byte that receives its value. Items are read in list order
// up to the first failure, so the bytes before it are already filled when this returns an error.
ResultCode ReadItems(Session& session, const protocol::ItemWindow& window,
                     std::initializer_list<std::pair<std::uint8_t, std::uint8_t*>> items) {
    for (const auto& [number, value] : items) {
        if (const ResultCode r = ReadItem(session.tcon, window, number, *value); r != RC_OK) {
            char what[32];
            // The number is one byte, so the text takes at most 15 characters, two digits and the
            // terminator: 18 of the 32.
            std::snprintf(what, sizeof what, "reading item 0x%02X", number);
            return session.Fail(what, r);
        }
    }
    return RC_OK;
}

// The counterpart of ReadItems for registers with 16-bit addresses, with the same order and the
// same stop at the first failure.
ResultCode ReadRegisters(Session& session,
                         std::initializer_list<std::pair<std::uint16_t, std::uint8_t*>> regs) {
    for (const auto& [reg, value] : regs) {
        if (const ResultCode r = session.tcon.ReadReg(reg, *value); r != RC_OK) {
            char what[40];
            // Four digits at most: 19 characters, the digits and the terminator take 24 of the 40.
            std::snprintf(what, sizeof what, "reading register 0x%04X", reg);
            return session.Fail(what, r);
        }
    }
    return RC_OK;
}

}  // namespace

// Fills everything but the journals. After a failure `info` is only partly filled, so the caller
// returns without printing it; the failure has by then gone through session.Fail(), here or in the
// two helpers, with the name of the read that failed.
ResultCode GatherPanelInfo(Session& session, PanelInfo& info) {
    CTconAccess& tcon = session.tcon;
    if (const ResultCode r = tcon.Transfer(0, protocol::kDpcdRevision, 1, &info.dpcdRevision);
        r != RC_OK) {
        return session.Fail("reading the DPCD revision", r);
    }
    // Has to come before the status registers, because this answer decides whether they are read
    // at all.
    if (const ResultCode r = tcon.CheckReworkMode(info.inReworkMode); r != RC_OK) {
        return session.Fail("querying rework mode", r);
    }
    if (const ResultCode r = ReadItems(session, PrimaryItemWindow(tcon),
                                       {{protocol::item::kFirmwareHigh, &info.firmware[0]},
                                        {protocol::item::kFirmwareLow, &info.firmware[1]}});
        r != RC_OK) {
        return r;
    }
    if (const ResultCode r =
            ReadRegisters(session, {{protocol::kConfigVersionMajorReg, &info.config[0]},
                                    {protocol::kConfigVersionMinorReg, &info.config[1]}});
        r != RC_OK) {
        return r;
    }
    // The build items are answered on the second item window only.
    if (const ResultCode r = ReadItems(session, protocol::kSecondaryItemWindow,
                                       {{protocol::item::kBuildYearHigh, &info.build[0]},
                                        {protocol::item::kBuildYearLow, &info.build[1]},
                                        {protocol::item::kBuildMonth, &info.build[2]},
                                        {protocol::item::kBuildDay, &info.build[3]}});
        r != RC_OK) {
        return r;
    }
    // The flash answers only in rework mode; outside it the data window holds stale bytes.
    if (info.inReworkMode) {
        if (const ResultCode r = tcon.ReadStatusReg1(info.status[0]); r != RC_OK) {
            return session.Fail("reading status register 1", r);
        }
        if (const ResultCode r = tcon.ReadStatusReg2(info.status[1]); r != RC_OK) {
            return session.Fail("reading status register 2", r);
        }
    }
    return RC_OK;
}

namespace {

void Print(const PanelInfo& info) {
    const gpuaux::LayerReport& report = gpuaux::Report();
    std::printf("Graphics runtime      : %s\n", RuntimeText(report).c_str());
    std::printf("Panel output          : %s\n", PanelOutputText(report).c_str());
    std::printf("%-22s: %s\n", LowPowerLabel(report).c_str(), LowPowerText(report).c_str());
    std::printf("DPCD revision         : 0x%02X\n", info.dpcdRevision);
    std::printf("Rework mode           : %s\n", info.inReworkMode ? "yes" : "no");
    std::printf("Firmware version      : 0x%04X\n", info.FirmwareVersion());
    std::printf("Configuration version : 0x%04X\n", info.ConfigVersion());
    std::printf("Build date            : %04d-%02d-%02d\n", info.BuildYear(), info.build[2],
                info.build[3]);
    if (info.inReworkMode) {
        std::printf("Status register 1     : 0x%02X\n", info.status[0]);
        std::printf("Status register 2     : 0x%02X\n", info.status[1]);
    } else {
        std::printf("Status register 1     : n/a (not in rework mode)\n");
        std::printf("Status register 2     : n/a (not in rework mode)\n");
    }
}

// Printed once the panel is closed, so that the Panel Self Refresh line says what the closing made
// of it rather than promising "on again when it ends" above a warning that it is not.
ResultCode PrintText(const PanelInfo& info) {
    Print(info);
    // The driver's self refresh shares the panel's channel with us; worth knowing when a
    // transfer fails. Named apart from the runtime's setting above: this is what the panel's
    // own configuration registers say the driver enabled, read while the panel was open.
    if (const auto& refresh = info.driverRefresh) {
        std::printf("PSR set in the panel  : %s\n", refresh->first.c_str());
        std::printf("Replay set in panel   : %s\n", refresh->second.c_str());
    }
    PrintWaitingJournals(info.journals);
    std::fputs(PreviousStateLines(info.previousStates).c_str(), stdout);
    return AnswerWritten();
}

}  // namespace

ResultCode RunInfo(InfoFormat format) {
    PanelInfo info;
    {
        Session session;
        if (const ResultCode r = session.Open(); r != RC_OK) {
            return r;
        }
        if (const ResultCode r = GatherPanelInfo(session, info); r != RC_OK) {
            return r;
        }
        info.journals = WaitingJournals();
        info.previousStates = PreviousStates();
        if (format == InfoFormat::kText) {
            info.driverRefresh = PanelSelfRefresh();
        }
    }
    if (format == InfoFormat::kText) {
        return PrintText(info);
    }
    // Printed after the close, so that "psr" says whether Panel Self Refresh came back on.
    const nlohmann::json facts = PanelInfoKeys(info);
    for (const auto& [key, value] : facts.items()) {
        answer::Set(key, value);
    }
    answer::SetOutcome("read");
    return RC_OK;
}
