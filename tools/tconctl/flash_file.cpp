#include "flash_file.h"

#include <cstdio>

#include "engine/tcon_protocol.h"
#include "numbers.h"
#include "platform/regular_file.h"
#include "session.h"

ResultCode ReadFlashFile(const std::filesystem::path& file, std::uint32_t limit, FlashFile& read) {
    // Opened, then examined: what is read is the regular file that was opened, whatever the
    // name leads to by then.
    platform::RegularFile in = platform::RegularFile::Open(file, platform::FileAccess::kRead,
                                                           platform::FinalLink::kFollow);
    if (!in.IsOpen()) {
        return Refuse("cannot read " + file.string() + ": it is missing or not a regular file (" +
                          in.Error() + ")",
                      RC_FILE);
    }
    // One byte over the limit is enough to tell a file that is too long, whatever its size.
    read.bytes.clear();
    std::uint8_t block[4096];
    while (read.bytes.size() <= limit) {
        const auto got = in.Read(block);
        if (!got) {
            return Refuse("cannot read " + file.string(), RC_FILE);
        }
        if (*got == 0) {
            break;
        }
        read.bytes.insert(read.bytes.end(), block, block + *got);
    }
    read.longer = read.bytes.size() > limit;
    if (read.longer) {
        read.bytes.resize(limit);
    }
    return RC_OK;
}

std::optional<std::uint32_t> FromArgument(const std::string& text, std::uint32_t end) {
    const std::uint32_t sector = protocol::flash::kSectorSize;
    const auto from = ParseNumber(text, end - 1);
    if (!from || *from % sector != 0) {
        char message[160];
        std::snprintf(message, sizeof message,
                      "--from '%s' is not the first address of a sector (a multiple of 0x%X below "
                      "0x%X)",
                      text.c_str(), sector, end);
        Refuse(message, RC_INVALID);
        return std::nullopt;
    }
    return from;
}
