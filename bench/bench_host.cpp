/*
 * Brings the image to kImageBufferSize bytes while still counting sectors from the length passed
 * in.
 */
#include "bench_host.h"

// The size is read before the move because imageBytes_ is declared ahead of image_.
BenchUpdater::BenchUpdater(std::uint16_t command, std::int32_t kind,
                           std::vector<std::uint8_t> image)
    : command_(command),
      kind_(kind),
      imageBytes_(image.size()),
      image_(std::move(image)),
      readBack_(kImageBufferSize) {
    image_.resize(kImageBufferSize);
}

std::uint8_t BenchUpdater::SectorCount() const {
    return static_cast<std::uint8_t>((imageBytes_ + 4095) / 4096);
}
