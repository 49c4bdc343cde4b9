#include "sim/edid_sink.h"

#include <algorithm>
#include <numeric>
#include <string_view>

namespace tcon_sim {

std::vector<std::uint8_t> MakeDefaultEdid() {
    std::vector<std::uint8_t> edid = {
        0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00,  // header
        0x4D, 0x2D,                                      // manufacturer "SIM", 5 bits a letter
        0x01, 0x00, 0x00, 0x00, 0x00, 0x00,              // product 1, no serial number
        33,   33,                                        // week 33 of 2023
        0x01, 0x04,                                      // EDID 1.4
        0xA5,                                            // digital, 8 bits a colour, DisplayPort
        34,   19,                                        // 34 x 19 cm
        0x78,                                            // gamma 2.2
        0x02,                                            // the first timing is the native one
        0xEE, 0x95, 0xA3, 0x54, 0x4C, 0x99, 0x26, 0x0F, 0x50, 0x54,  // colour points near sRGB
        0x00, 0x00, 0x00,                                            // no established timings
    };
    edid.insert(edid.end(), 16, 0x01);  // no standard timings
    // 1920x1080 at 60 Hz: 148.5 MHz, blanking 280 x 45, 344 x 194 mm, separate syncs.
    const std::uint8_t timing[] = {0x02, 0x3A, 0x80, 0x18, 0x71, 0x38, 0x2D, 0x40, 0x58,
                                   0x2C, 0x45, 0x00, 0x58, 0xC2, 0x10, 0x00, 0x00, 0x1E};
    edid.insert(edid.end(), std::begin(timing), std::end(timing));
    // The product name, ended by a line feed and padded with blanks.
    constexpr std::string_view kName = "TCON SIM\n    ";
    edid.insert(edid.end(), {0x00, 0x00, 0x00, 0xFC, 0x00});
    edid.insert(edid.end(), kName.begin(), kName.end());
    for (int unused = 0; unused < 2; ++unused) {
        edid.insert(edid.end(), {0x00, 0x00, 0x00, 0x10, 0x00});
        edid.insert(edid.end(), 13, 0x00);
    }
    edid.push_back(0x00);  // no extension blocks
    const auto sum = std::accumulate(edid.begin(), edid.end(), 0u);
    edid.push_back(static_cast<std::uint8_t>(0x100 - sum % 0x100));
    return edid;
}

bool EdidSink::Write(std::uint32_t address, std::span<const std::uint8_t> bytes) {
    if (!Acknowledges(address)) {
        return false;
    }
    if (!bytes.empty()) {
        wordAddress_ = bytes.front();
    }
    return true;
}

bool EdidSink::Read(std::uint32_t address, std::span<std::uint8_t> out) {
    if (!Acknowledges(address)) {
        return false;
    }
    for (std::uint8_t& byte : out) {
        byte = wordAddress_ < edid_.size() ? edid_[wordAddress_] : 0xFF;
        ++wordAddress_;
    }
    return true;
}

}  // namespace tcon_sim
