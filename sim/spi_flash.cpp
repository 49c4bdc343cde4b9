/*
 * Models NOR flash as a byte vector in which programming only clears bits and erasing sets them.
 * Once the image is moved in, every change to it passes through Store, which holds stuck bits at
 * 0. Program and EraseSector return the region they covered, empty when protected, and Bytes gives
 * that region's contents.
 */
#include "sim/spi_flash.h"

#include <utility>

namespace tcon_sim {

SpiFlash::SpiFlash(std::vector<std::uint8_t> bytes, const std::vector<StuckBits>& stuckBits,
                   std::uint8_t status1, std::uint8_t status2)
    : bytes_(std::move(bytes)), status1_(status1), status2_(status2) {
    for (const StuckBits& stuck : stuckBits) {
        // Two entries for one byte merge their masks, and the wrapped address keeps each key a
        // valid index for Store.
        stuckMasks_[stuck.address % Size()] |= stuck.mask;
    }
    // A stuck bit reads 0 from the start, whatever the image on disk says.
    for (const auto& [address, mask] : stuckMasks_) {
        Store(address, bytes_[address]);
    }
}

void SpiFlash::Read(std::uint32_t address, std::span<std::uint8_t> out) const {
    for (std::size_t i = 0; i < out.size(); ++i) {
        out[i] = ByteAt(static_cast<std::uint32_t>(address + i));
    }
}

// The region must lie inside the part: unlike ByteAt, nothing wraps here.
std::span<const std::uint8_t> SpiFlash::Bytes(FlashRegion region) const {
    return std::span<const std::uint8_t>(bytes_).subspan(region.offset, region.length);
}

FlashRegion SpiFlash::Program(std::uint32_t address, std::span<const std::uint8_t> data) {
    if (IsProtected()) {
        return {};
    }
    const std::uint32_t page = (address % Size()) & ~(kFlashPageSize - 1);
    for (std::size_t i = 0; i < data.size(); ++i) {
        // Only the low eight address bits advance, so four bytes programmed at 0x12FE land at
        // 0x12FE, 0x12FF, 0x1200 and 0x1201.
        const std::uint32_t at = page + ((address + i) & (kFlashPageSize - 1));
        Store(at, bytes_[at] & data[i]);
    }
    return {page, kFlashPageSize};
}

FlashRegion SpiFlash::EraseSector(std::uint32_t address) {
    if (IsProtected()) {
        return {};
    }
    const std::uint32_t sector = (address % Size()) & ~(kFlashSectorSize - 1);
    for (std::uint32_t at = sector; at < sector + kFlashSectorSize; ++at) {
        Store(at, 0xFF);
    }
    return {sector, kFlashSectorSize};
}

void SpiFlash::Store(std::uint32_t address, std::uint8_t value) {
    const auto stuck = stuckMasks_.find(address);
    bytes_[address] = stuck == stuckMasks_.end() ? value : value & ~stuck->second;
}

}  // namespace tcon_sim
