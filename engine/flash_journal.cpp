#include "engine/flash_journal.h"

#include <array>

#include "engine/tcon_protocol.h"

std::uint32_t FlashBackup::Sectors() const {
    return static_cast<std::uint32_t>(bytes.size() / protocol::flash::kSectorSize);
}

namespace {

// The reflected CRC-32 of zlib and PNG, a byte at a time: a backup is digested whenever it is
// kept, read back or put back, and bit by bit that was a large share of a pass's own work.
constexpr std::array<std::uint32_t, 256> MakeCrc32Table() {
    std::array<std::uint32_t, 256> table{};
    for (std::uint32_t n = 0; n < 256; ++n) {
        std::uint32_t crc = n;
        for (int bit = 0; bit < 8; ++bit) {
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
        }
        table[n] = crc;
    }
    return table;
}

constexpr std::array<std::uint32_t, 256> kCrc32Table = MakeCrc32Table();

}  // namespace

std::uint32_t Crc32(const std::uint8_t* bytes, std::size_t length, std::uint32_t crc) {
    crc = ~crc;
    for (std::size_t i = 0; i < length; ++i) {
        crc = (crc >> 8) ^ kCrc32Table[(crc ^ bytes[i]) & 0xFFu];
    }
    return ~crc;
}
