// Any mailbox traffic a tool could send: a frame through the decoder, then a run of AUX reads and
// writes into a panel in memory, reaching the TCON's registers and its flash through the mailbox.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "sim/dpcd_map.h"
#include "sim/mailbox_frame.h"
#include "sim/panel.h"
#include "sim/sample_images.h"
#include "tests/fuzz/fuzz_check.h"

namespace {

using namespace tcon_sim;

// An input byte taken modulo 8 picks an entry, so the divisor in the main loop has to match the
// number of opcodes here.
constexpr Opcode kOpcodes[] = {
    Opcode::kFlashRead,   Opcode::kReadStatus1, Opcode::kReadStatus2,  Opcode::kPageProgram,
    Opcode::kWriteStatus, Opcode::kSectorErase, Opcode::kRegisterRead, Opcode::kRegisterWrite,
};

// The input after the frame, consumed front to back; zeros once it runs out.
class Bytes {
  public:
    explicit Bytes(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}
    bool Empty() const { return bytes_.empty(); }
    // Running dry is not an error: an operation cut off in the middle is completed with zeros, and
    // the main loop looks at Empty only between operations.
    std::uint8_t Next() {
        if (bytes_.empty()) {
            return 0;
        }
        const std::uint8_t byte = bytes_.front();
        bytes_ = bytes_.subspan(1);
        return byte;
    }

  private:
    std::span<const std::uint8_t> bytes_;
};

// A refused frame passes. An accepted one must keep its fields in range and encode back to exactly
// the bytes it came from, so two different byte strings can never decode to the same frame
// unnoticed.
void CheckDecoder(std::span<const std::uint8_t, kFrameSize> bytes) {
    const auto frame = DecodeFrame(bytes);
    if (!frame) {
        return;
    }
    FUZZ_CHECK(frame->length >= 1 && frame->length <= kMaxFrameLength);
    FUZZ_CHECK(frame->address <= 0xFFFFFF);
    // These two opcodes have a limit of their own, the size of the data window, on top of the
    // general frame length limit.
    if (frame->opcode == Opcode::kFlashRead || frame->opcode == Opcode::kPageProgram) {
        FUZZ_CHECK(frame->length <= kDataWindowSize);
    }
    const FrameBytes encoded = EncodeFrame(*frame);
    FUZZ_CHECK(std::equal(encoded.begin(), encoded.end(), bytes.begin()));
}

// Where a read or write lands: mostly the mailbox, sometimes anywhere in the DPCD space.
std::uint32_t Address(std::uint8_t choice, Bytes& in) {
    // The caller passes its whole operation byte. Bits 0 and 1 choose the region here, while bits
    // 2 and 3 chose the operation and bits 4 to 7 the length, so the three vary independently.
    switch (choice & 3) {
        case 0:
            return kDataWindow + in.Next();
        case 1:
            return kCommandWindow + in.Next() % 16;
        case 2:
            // Starts run from two bytes before the status register to one byte after it, so longer
            // transfers also cross it.
            return kMailboxStatus - 2 + in.Next() % 4;
        default:
            return (std::uint32_t{in.Next()} << 16 | std::uint32_t{in.Next()} << 8 | in.Next()) %
                   kDpcdAddressLimit;
    }
}

// One input byte sets the whole panel. For example 0x96 gives no rework mode, block protection on,
// busy count 1, the stuck bits at 0x4000, acknowledge attempt 0 and one settle read.
PanelConfig Config(std::uint8_t flags) {
    PanelConfig config;
    config.reworkMode = (flags & 1) != 0;
    config.statusReg1 = (flags & 2) != 0 ? kBlockProtectMask : 0x00;
    const std::uint32_t busy = flags >> 2 & 3;
    // The last count is one higher than the others, so it runs from 1 to 4 and is never zero.
    config.busyReads = {busy, busy, busy, busy, busy, busy + 1};
    if ((flags & 0x10) != 0) {
        config.stuckBits.push_back({0x4000, 0x0F});
    }
    config.reworkAckAttempt = flags >> 5 & 3;
    config.spSettleReads = flags >> 7;
    return config;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Built once per process, because this function runs again for every input.
    static const std::vector<std::uint8_t> factoryFlash = MakeFactoryFlash();
    // The fixed-size span below needs a full frame to point at, so shorter inputs are skipped.
    if (size < kFrameSize) {
        return 0;
    }
    const std::span<const std::uint8_t, kFrameSize> frameBytes(data, kFrameSize);
    CheckDecoder(frameBytes);

    Bytes in(std::span(data + kFrameSize, size - kFrameSize));
    const PanelConfig config = Config(in.Next());
    Panel panel(config, factoryFlash, nullptr);
    const auto flashBytes = [&panel] { return panel.Flash().Bytes({0, panel.Flash().Size()}); };
    const auto poweredOnSpan = flashBytes();
    // Copied before the first frame is written, so the check at the end compares with what this
    // panel held at power-on.
    const std::vector<std::uint8_t> poweredOn(poweredOnSpan.begin(), poweredOnSpan.end());
    panel.Write(kCommandWindow, frameBytes);

    // Once true it stays true: a panel that has been in rework mode may have had its flash
    // changed, even if it has left the mode since.
    bool everInRework = panel.Registers().InRework();
    std::array<std::uint8_t, kMaxAuxTransfer> buffer{};
    while (!in.Empty()) {
        const std::uint8_t op = in.Next();
        // The high four bits give 1 to 16 bytes. For example 0xF8 is a 16-byte write that starts
        // in the data window.
        const std::uint32_t length = (op >> 4) + 1u;
        switch (op >> 2 & 3) {
            case 0: {  // a frame as the tools build it
                std::uint8_t frame[kFrameSize];
                // The opcode and trailer are fixed to known values and byte 1 to 0 or 1, which
                // leaves bytes 2 to 5 to the input.
                frame[0] = static_cast<std::uint8_t>(kOpcodes[in.Next() % 8]);
                frame[1] = in.Next() & 1;
                for (std::size_t i = 2; i < 6; ++i) {
                    frame[i] = in.Next();
                }
                frame[6] = kFrameTrailer;
                CheckDecoder(frame);
                panel.Write(kCommandWindow, frame);
                break;
            }
            case 1: {  // any seven bytes at the command window
                std::uint8_t frame[kFrameSize];
                for (std::uint8_t& byte : frame) {
                    byte = in.Next();
                }
                CheckDecoder(frame);
                panel.Write(kCommandWindow, frame);
                break;
            }
            case 2: {
                // The start is pulled back where needed so that the whole transfer ends within the
                // DPCD space; 16 bytes start at the limit minus 16 at the latest.
                const std::uint32_t address = std::min(Address(op, in), kDpcdAddressLimit - length);
                for (std::uint32_t i = 0; i < length; ++i) {
                    buffer[i] = in.Next();
                }
                panel.Write(address, std::span(buffer).first(length));
                break;
            }
            default: {
                const std::uint32_t address = std::min(Address(op, in), kDpcdAddressLimit - length);
                panel.Read(address, std::span(buffer).first(length));
                // The first byte read is the status register only when the transfer starts exactly
                // there.
                if (address == kMailboxStatus) {
                    FUZZ_CHECK(buffer[0] == 0 || buffer[0] == kMailboxBusy);
                }
                break;
            }
        }
        everInRework = everInRework || panel.Registers().InRework();

        // The command window shows the last frame the TCON took, which it could decode.
        constexpr FrameBytes kNoFrame{};
        // All zeros are accepted as well, since the panel may not have taken any frame yet.
        FrameBytes shown{};
        panel.Read(kCommandWindow, shown);
        FUZZ_CHECK(shown == kNoFrame || DecodeFrame(shown));
    }

    FUZZ_CHECK(panel.Flash().Size() == poweredOn.size());
    if (!everInRework) {
        // Outside rework mode the flash and its status registers are out of the mailbox's reach.
        const auto now = flashBytes();
        FUZZ_CHECK(std::equal(now.begin(), now.end(), poweredOn.begin(), poweredOn.end()));
        FUZZ_CHECK(panel.Flash().Status1() == config.statusReg1);
        FUZZ_CHECK(panel.Flash().Status2() == config.statusReg2);
    }
    return 0;
}
