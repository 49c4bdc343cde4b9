// A panel in memory, driven through its mailbox. Tests adjust config_ and flash_ before the first
// use of Tcon(), or call PowerOn() to start again with the flash the panel has now.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <vector>

#include "sim/panel.h"
#include "tests/sim/aux_port.h"
#include "tests/sim/mailbox_driver.h"

namespace tcon_sim::testing {

class PanelTest : public ::testing::Test {
  protected:
    void PowerOn() {
        driver_.reset();
        port_.reset();
        panel_ = std::make_unique<Panel>(config_, flash_, nullptr);
        port_.emplace(*panel_);
        driver_.emplace(*port_);
    }

    void PowerCycle() {
        flash_ = FlashNow(0, static_cast<std::uint32_t>(flash_.size()));
        config_.statusReg1 = panel_->Flash().Status1();
        config_.statusReg2 = panel_->Flash().Status2();
        PowerOn();
    }

    MailboxDriver& Tcon() {
        if (!panel_) {
            PowerOn();
        }
        return *driver_;
    }

    // In rework mode and unprotected, the way a tool gets ready to write.
    MailboxDriver& ReworkTcon() {
        config_.reworkMode = true;
        return Tcon();
    }

    // What the flash holds, bypassing the mailbox.
    std::vector<std::uint8_t> FlashNow(std::uint32_t address, std::uint32_t length) const {
        std::vector<std::uint8_t> bytes(length);
        panel_->Flash().Read(address, bytes);
        return bytes;
    }

    PanelConfig config_;
    std::vector<std::uint8_t> flash_ = std::vector<std::uint8_t>(64 * 1024, 0x00);
    std::unique_ptr<Panel> panel_;
    std::optional<PanelPort> port_;
    std::optional<MailboxDriver> driver_;
};

}  // namespace tcon_sim::testing
