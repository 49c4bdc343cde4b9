// The control library's entry points over a panel file in a folder of the test's own.
#pragma once

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "sim/control_lib_sim.h"
#include "tests/sim/aux_port.h"
#include "tests/sim/panel_folder.h"

namespace tcon_sim::testing {

class LibraryTest : public ::testing::Test {
  protected:
    // Each a power-on, as the AUX layer's openings are: the earlier caller closes first, since a
    // caller that joins an open runtime finds it as it stands.
    ctl::Result Init() {
        CloseEarlier();
        ctl::InitRecord args{};
        args.size = sizeof(ctl::InitRecord);
        args.appVersion = ctl::kAppVersion;
        return library_.Init(&args, &api_);
    }

    ctl::OutputHandle PowerOn() {
        CloseEarlier();
        return PowerOnFirstOutput(library_, api_);
    }

    void CloseEarlier() {
        if (api_ != nullptr) {
            library_.Close(api_);
            api_ = nullptr;
        }
    }

    ctl::Result Write(ctl::OutputHandle output, std::uint32_t address,
                      std::vector<std::uint8_t> bytes) {
        auto args = MakeAuxArgs(ctl::kAuxWrite, address, static_cast<std::uint32_t>(bytes.size()));
        std::copy(bytes.begin(), bytes.end(), args.data);
        return library_.AuxAccess(output, &args);
    }

    ctl::Result Read(ctl::OutputHandle output, std::uint32_t address, std::uint32_t size) {
        auto args = MakeAuxArgs(ctl::kAuxRead, address, size);
        return library_.AuxAccess(output, &args);
    }

    // Bypasses the library, so it neither counts as a call nor shows in a trace.
    std::uint8_t DpcdByte(std::uint32_t address) {
        std::uint8_t value = 0;
        library_.CurrentPanel()->Read(address, std::span(&value, 1));
        return value;
    }

    PanelFolder folder_;
    ControlLibSim library_{[this] { return std::optional(folder_.PanelFile()); }};
    ctl::ApiHandle api_ = nullptr;
};

}  // namespace tcon_sim::testing
