#include "engine/flash_journal.h"

#include "engine/tcon_protocol.h"

std::uint32_t FlashBackup::Sectors() const {
    return static_cast<std::uint32_t>(bytes.size() / protocol::flash::kSectorSize);
}

std::uint32_t Crc32(const std::uint8_t* bytes, std::size_t length, std::uint32_t crc) {
    crc = ~crc;
    for (std::size_t i = 0; i < length; ++i) {
        crc ^= bytes[i];
        for (int bit = 0; bit < 8; ++bit) {
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
        }
    }
    return ~crc;
}
