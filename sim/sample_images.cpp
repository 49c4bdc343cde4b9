/*
 * Generates flash contents that are the same on every run: pseudo-random filler first, then the
 * fields with a meaning written over it. MakeFactoryFlash fills a whole flash this way and lays a
 * configuration image and a code image into it.
 */
#include "sim/sample_images.h"

#include <algorithm>
#include <stdexcept>

namespace tcon_sim {
namespace {

// A fixed generator rather than <random>: the distributions there may differ between standard
// libraries, and the images must come out the same from every toolchain.
class Filler {
  public:
    explicit Filler(std::uint32_t seed) : state_(seed) {}

    // A 32-bit xorshift step that returns the top byte of the new state. A zero state would stay
    // zero for good, so a seed must be non-zero.
    std::uint8_t Next() {
        state_ ^= state_ << 13;
        state_ ^= state_ >> 17;
        state_ ^= state_ << 5;
        return static_cast<std::uint8_t>(state_ >> 24);
    }

    void Fill(std::uint8_t* begin, std::uint8_t* end) {
        std::generate(begin, end, [this] { return Next(); });
    }

  private:
    std::uint32_t state_;
};

constexpr std::uint32_t kConfigSeed = 0xC0F16A5Eu;
constexpr std::uint32_t kCodeSeed = 0x0C0DE5EEu;
constexpr std::uint32_t kSpareSeed = 0x5FA2E000u;

}  // namespace

std::vector<std::uint8_t> MakeConfigImage(std::size_t size, ConfigVersion version) {
    if (size < kConfigVersionOffset + 2) {
        throw std::invalid_argument("configuration image too small for its version");
    }
    std::vector<std::uint8_t> image(size);
    // The generator starts afresh from its seed on each call, so equal arguments give equal
    // images. Filling must come before the signature and version, or it would overwrite them.
    Filler(kConfigSeed).Fill(image.data(), image.data() + image.size());
    std::copy(std::begin(kConfigSignature), std::end(kConfigSignature), image.begin());
    image[kConfigVersionOffset] = version.major;
    image[kConfigVersionOffset + 1] = version.minor;
    return image;
}

std::vector<std::uint8_t> MakeCodeImage(std::size_t size, std::uint16_t firmwareVersion) {
    // The length field has 16 bits, so the size without the header may be at most 0xFFFF; a larger
    // one would lose its high bits below.
    if (size < kFirmwareVersionOffset + 2 || size - kCodeHeaderSize > 0xFFFF) {
        throw std::invalid_argument("code image size out of range");
    }
    std::vector<std::uint8_t> image(size);
    Filler(kCodeSeed).Fill(image.data(), image.data() + image.size());
    const std::size_t lengthField = size - kCodeHeaderSize;
    // High byte first, as for the firmware version: a length of 0x1234 is stored as 0x12, 0x34.
    image[0] = static_cast<std::uint8_t>(lengthField >> 8);
    image[1] = static_cast<std::uint8_t>(lengthField);
    image[kFirmwareVersionOffset] = static_cast<std::uint8_t>(firmwareVersion >> 8);
    image[kFirmwareVersionOffset + 1] = static_cast<std::uint8_t>(firmwareVersion);
    return image;
}

std::vector<std::uint8_t> MakeFactoryFlash() {
    std::vector<std::uint8_t> flash(kFactoryFlashSize);
    // Bytes outside the two images keep this filler, so they do not look erased.
    Filler(kSpareSeed).Fill(flash.data(), flash.data() + flash.size());
    const auto config = MakeConfigImage(kConfigImageSize, kFactoryConfigVersion);
    const auto code = MakeCodeImage(kCodeImageSize, kFactoryFirmwareVersion);
    std::copy(config.begin(), config.end(), flash.begin() + kConfigImageAddress);
    std::copy(code.begin(), code.end(), flash.begin() + kCodeImageAddress);
    return flash;
}

}  // namespace tcon_sim
