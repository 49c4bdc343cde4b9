/*
 * Plays the DPCD side of a panel: plain addresses behave as stored bytes, while a whole frame
 * written to the command window runs a command on the registers or the flash. A frame goes from
 * Write through AcceptFrame and DecodeFrame to Execute, which passes flash commands on only in
 * rework mode. The data window is shared by all commands: a caller fills it before sending a frame
 * that needs input and reads results from it afterwards. An accepted command sets a count of busy
 * status reads, and until polling has used it up further frames are dropped.
 */
#include "sim/panel.h"

#include <algorithm>
#include <utility>

namespace tcon_sim {
namespace {

bool InDataWindow(std::uint32_t address) {
    return address >= kDataWindow && address < kDataWindow + kDataWindowSize;
}

bool InCommandWindow(std::uint32_t address) {
    return address >= kCommandWindow && address < kCommandWindow + kFrameSize;
}

// The firmware version is stored high byte first, so bytes 0x12, 0x34 give 0x1234. The constructor
// calls this in its initializer list, which works because the class declares flash_ before
// registers_ and members are built in declaration order.
TconIdentity IdentityFromFlash(const SpiFlash& flash, const BuildDate& buildDate) {
    TconIdentity identity;
    identity.buildDate = buildDate;
    identity.firmwareVersion = static_cast<std::uint16_t>(flash.ByteAt(kFlashFirmwareVersion) << 8 |
                                                          flash.ByteAt(kFlashFirmwareVersion + 1));
    identity.configMajor = flash.ByteAt(kFlashConfigVersion);
    identity.configMinor = flash.ByteAt(kFlashConfigVersion + 1);
    return identity;
}

}  // namespace

Panel::Panel(const PanelConfig& config, std::vector<std::uint8_t> flashImage, PanelBacking* backing)
    : busyReads_(config.busyReads),
      backing_(backing),
      flash_(std::move(flashImage), config.stuckBits, config.statusReg1, config.statusReg2),
      registers_(IdentityFromFlash(flash_, config.buildDate),
                 ReworkSettings{config.reworkMode, config.reworkAckAttempt, config.spOff},
                 config.spSettleReads),
      warm_(config.warm) {
    dpcd_[kDpcdRevisionAddress] = config.dpcdRevision;
    for (std::size_t i = 0; i < config.sinkId.size(); ++i) {
        dpcd_[kSinkIdAddress + static_cast<std::uint32_t>(i)] = config.sinkId[i];
    }
}

void Panel::Read(std::uint32_t address, std::span<std::uint8_t> out) {
    for (std::size_t i = 0; i < out.size(); ++i) {
        out[i] = ReadByte(address + static_cast<std::uint32_t>(i));
    }
}

void Panel::Write(std::uint32_t address, std::span<const std::uint8_t> data) {
    // Only a write of exactly one frame at the window's first address is a command. Shorter,
    // longer or shifted writes go byte by byte to WriteByte, which drops whatever falls on the
    // command window.
    if (address == kCommandWindow && data.size() == kFrameSize) {
        AcceptFrame(data.first<kFrameSize>());
        return;
    }
    for (std::size_t i = 0; i < data.size(); ++i) {
        WriteByte(address + static_cast<std::uint32_t>(i), data[i]);
    }
}

std::uint8_t Panel::ReadByte(std::uint32_t address) {
    if (address == kMailboxStatus) {
        // Polling is what moves the count down, not time: with 2 left, three reads give busy,
        // busy, 0. A caller that sends frames without polling stays locked out.
        if (busyReadsLeft_ == 0) {
            return 0;
        }
        --busyReadsLeft_;
        return kMailboxBusy;
    }
    if (InDataWindow(address)) {
        return dataWindow_[address - kDataWindow];
    }
    // Reads back the last accepted frame, or zeros before the first one; dropped frames do not
    // change it.
    if (InCommandWindow(address)) {
        return lastFrame_[address - kCommandWindow];
    }
    // Looked up with find, so reading an unset address gives 0 without adding an entry.
    const auto it = dpcd_.find(address);
    return it == dpcd_.end() ? 0 : it->second;
}

void Panel::WriteByte(std::uint32_t address, std::uint8_t value) {
    if (InDataWindow(address)) {
        dataWindow_[address - kDataWindow] = value;
    } else if (!InCommandWindow(address) && address != kMailboxStatus) {
        // Pieces of a frame and the status register are not storage: the TCON ignores them.
        dpcd_[address] = value;
    }
}

void Panel::AcceptFrame(std::span<const std::uint8_t, kFrameSize> bytes) {
    if (busyReadsLeft_ > 0) {
        return;  // the TCON is still on the previous command and never sees this one
    }
    const auto frame = DecodeFrame(bytes);
    if (!frame) {
        return;
    }
    std::copy(bytes.begin(), bytes.end(), lastFrame_.begin());
    Execute(*frame);
    // Set after the command has taken full effect, so results are in the data window even while
    // the status shows busy. A flash command ignored outside rework mode sets it too.
    busyReadsLeft_ = BusyReadsFor(frame->opcode);
}

void Panel::Execute(const MailboxFrame& frame) {
    switch (frame.opcode) {
        case Opcode::kRegisterRead:
            dataWindow_[0] = registers_.Read(static_cast<std::uint16_t>(frame.address));
            return;
        case Opcode::kRegisterWrite: {
            const bool inRework = registers_.InRework();
            const bool spOff = registers_.SpOff();
            // The target register comes from the data window, not from the frame's address: window
            // bytes 0x12, 0x34, 0x56 write 0x56 to register 0x1234. The two states are sampled
            // before this line so that a change can be seen after it.
            registers_.Write(static_cast<std::uint16_t>(dataWindow_[0] << 8 | dataWindow_[1]),
                             dataWindow_[2]);
            // A warm panel keeps what the next program finds, the moment it changes.
            if (warm_ && backing_ != nullptr &&
                (inRework != registers_.InRework() || spOff != registers_.SpOff())) {
                backing_->SaveWarmState(registers_.InRework(), registers_.SpOff());
            }
            return;
        }
        default:
            // Outside rework mode the TCON keeps the flash to itself; the command is taken but
            // goes nowhere.
            if (registers_.InRework()) {
                ExecuteFlashCommand(frame);
            }
    }
}

void Panel::ExecuteFlashCommand(const MailboxFrame& frame) {
    // An erase may give any length up to 512, more than the window holds; it moves no data.
    const auto data =
        std::span(dataWindow_).first(std::min<std::size_t>(frame.length, kDataWindowSize));
    switch (frame.opcode) {
        case Opcode::kFlashRead:
            flash_.Read(frame.address, data);
            break;
        case Opcode::kReadStatus1:
            dataWindow_[0] = flash_.Status1();
            break;
        case Opcode::kReadStatus2:
            dataWindow_[0] = flash_.Status2();
            break;
        case Opcode::kPageProgram:
            // Persist gets the region the flash reports, not the one the frame asked for; an empty
            // region saves nothing.
            Persist(flash_.Program(frame.address, data));
            break;
        case Opcode::kSectorErase:
            Persist(flash_.EraseSector(frame.address));
            break;
        case Opcode::kWriteStatus:
            flash_.WriteStatus1(dataWindow_[0]);
            // Any other length leaves status register 2 as it was, though both registers are saved
            // below.
            if (frame.length == 2) {
                flash_.WriteStatus2(dataWindow_[1]);
            }
            if (backing_ != nullptr) {
                backing_->SaveStatusRegisters(flash_.Status1(), flash_.Status2());
            }
            break;
        // Execute handles register commands before it gets here; they are listed so that the
        // switch names each opcode.
        case Opcode::kRegisterRead:
        case Opcode::kRegisterWrite:
            break;
    }
}

std::uint32_t Panel::BusyReadsFor(Opcode opcode) const {
    switch (opcode) {
        case Opcode::kRegisterRead:
        case Opcode::kRegisterWrite:
            return busyReads_.registerAccess;
        case Opcode::kFlashRead:
            return busyReads_.flashRead;
        case Opcode::kReadStatus1:
        case Opcode::kReadStatus2:
            return busyReads_.statusRead;
        case Opcode::kPageProgram:
            return busyReads_.program;
        case Opcode::kWriteStatus:
            return busyReads_.statusWrite;
        case Opcode::kSectorErase:
            return busyReads_.erase;
    }
    return 0;
}

// The bytes are taken from flash_ after the change, so the backing receives what the flash now
// holds rather than what the command sent.
void Panel::Persist(FlashRegion region) {
    if (backing_ != nullptr && region.length > 0) {
        backing_->SaveFlash(region.offset, flash_.Bytes(region));
    }
}

}  // namespace tcon_sim
