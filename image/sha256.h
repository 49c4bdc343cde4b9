// SHA-256 (FIPS 180-4), for the digests that travel beside images and copies of the flash in the
// form sha256sum writes.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace image {

using Sha256Digest = std::array<std::uint8_t, 32>;

class Sha256 {
  public:
    Sha256();
    void Update(std::span<const std::uint8_t> bytes);
    // The digest of everything given; the object is spent afterwards.
    Sha256Digest Finish();

  private:
    void Block(const std::uint8_t* block);

    std::array<std::uint32_t, 8> state_;
    std::array<std::uint8_t, 64> pending_{};
    std::size_t pendingSize_ = 0;
    std::uint64_t length_ = 0;  // bytes given so far
};

Sha256Digest Sha256Of(std::span<const std::uint8_t> bytes);

// 64 lower-case hexadecimal digits, as sha256sum prints them.
std::string DigestHex(const Sha256Digest& digest);

}  // namespace image
