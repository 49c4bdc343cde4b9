// Every test here goes through the real loading path: the layer finds the simulated control
// library beside the test program, exactly as the programs find the real one.
#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "gpuaux/aux_layer.h"
#include "gpuaux/gpuaux.h"
#include "platform/module.h"
#include "sim_panel_file.h"

class AuxLayerTest : public ::testing::Test {
  protected:
    void TearDown() override {
        GPU_DeInitCAPI();
        gpuaux::SetHandleListAllocatorForTesting(nullptr);
        panel_.reset();
    }

    testsupport::SimPanelFile& UsePanel(nlohmann::json panel = nlohmann::json::object()) {
        panel_.reset();  // its destructor clears the variable that the new one sets
        panel_ = std::make_unique<testsupport::SimPanelFile>(std::move(panel));
        return *panel_;
    }

    static bool SimLibraryLoaded() {
        return platform::IsModuleLoaded(testsupport::SimLibraryPath());
    }

    static void ExpectClosed() {
        const auto state = gpuaux::Snapshot();
        EXPECT_FALSE(state.libraryLoaded);
        EXPECT_FALSE(state.hasDeviceList);
        EXPECT_FALSE(state.hasOutputList);
        EXPECT_FALSE(SimLibraryLoaded());
    }

    std::unique_ptr<testsupport::SimPanelFile> panel_;
};
