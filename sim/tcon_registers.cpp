/*
 * Models the TCON register space as a 64 KiB byte array with side effects on a few addresses.
 * Writing a window's command register runs the query or set at once on the item in its select
 * register, so select must be written first. The answer is stored as a plain byte, which later
 * reads return unchanged until something overwrites it. Both windows share one rework state.
 */
#include "sim/tcon_registers.h"

namespace tcon_sim {

TconRegisters::TconRegisters(const TconIdentity& identity, const ReworkSettings& rework,
                             std::uint32_t spSettleReads)
    : identity_(identity),
      rework_(rework),
      inRework_(rework.startInRework),
      spOn_(!rework.startWithSpOff),
      spSettleReadsLeft_(rework.startWithSpOff ? 0 : spSettleReads) {
    plain_[kConfigVersionMajorRegister] = identity.configMajor;
    plain_[kConfigVersionMinorRegister] = identity.configMinor;
}

std::uint8_t TconRegisters::Read(std::uint16_t reg) {
    if (reg != kSpStatusRegister) {
        return plain_[reg];
    }
    if (spOn_) {
        return kSpStatusBusy;
    }
    // Only reads made after switch-off count down: with 2 left, two reads answer busy and the
    // third settled.
    if (spSettleReadsLeft_ > 0) {
        --spSettleReadsLeft_;
        return kSpStatusBusy;
    }
    return kSpStatusSettled;
}

void TconRegisters::Write(std::uint16_t reg, std::uint8_t value) {
    if (reg == kSpStatusRegister) {
        return;
    }
    plain_[reg] = value;
    // Either bit of the mask is enough, so 0x10 alone switches SP off; no later write turns it
    // back on.
    if (reg == kSpControlRegister && (value & kSpOffBits) != 0) {
        spOn_ = false;
    }
    for (const ItemWindow& window : kItemWindows) {
        if (reg == window.command) {
            RunItemCommand(window, value);
        }
    }
}

void TconRegisters::RunItemCommand(const ItemWindow& window, std::uint8_t command) {
    const std::uint8_t item = plain_[window.select];
    if (command == kItemQuery) {
        plain_[window.answer] = Query(item);
    } else if (command == kItemSet) {
        Set(window, item);
    }
}

std::uint8_t TconRegisters::Query(std::uint8_t item) const {
    switch (item) {
        case kItemReworkState:
            return inRework_ ? kReworkActive : 0x00;
        case kItemBuildYearHigh:
            return static_cast<std::uint8_t>(identity_.buildDate.year >> 8);
        case kItemBuildYearLow:
            return static_cast<std::uint8_t>(identity_.buildDate.year);
        case kItemBuildMonth:
            return identity_.buildDate.month;
        case kItemBuildDay:
            return identity_.buildDate.day;
        case kItemFirmwareHigh:
            return static_cast<std::uint8_t>(identity_.firmwareVersion >> 8);
        case kItemFirmwareLow:
            return static_cast<std::uint8_t>(identity_.firmwareVersion);
        default:
            return 0x00;
    }
}

void TconRegisters::Set(const ItemWindow& window, std::uint8_t item) {
    if (item == kItemMark) {
        marked_ = true;
        return;
    }
    if (item != kItemReworkRequest) {
        return;
    }
    ++reworkRequests_;
    // With ackAttempt 3, requests one and two answer 0x00 and the third 0xAA. Zero never enters
    // rework here, but a panel started in rework still acknowledges.
    if (rework_.ackAttempt != 0 && reworkRequests_ >= rework_.ackAttempt) {
        inRework_ = true;
    }
    plain_[window.answer] = inRework_ ? kReworkAck : 0x00;
}

}  // namespace tcon_sim
