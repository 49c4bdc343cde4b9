#include "flash_file.h"

#include <cstdio>
#include <fstream>
#include <system_error>

#include "engine/tcon_protocol.h"
#include "numbers.h"
#include "session.h"

ResultCode ReadFlashFile(const std::filesystem::path& file, std::uint32_t limit, FlashFile& read) {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(file, ec)) {
        return Refuse("cannot read " + file.string() + ": it is missing or not a regular file",
                      RC_FILE);
    }
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        return Refuse("cannot open " + file.string(), RC_FILE);
    }
    // One byte over the limit is enough to tell a file that is too long, whatever its size.
    read.bytes.clear();
    char block[4096];
    while (read.bytes.size() <= limit &&
           in.read(block, static_cast<std::streamsize>(sizeof block)).gcount() > 0) {
        read.bytes.insert(read.bytes.end(), block, block + in.gcount());
    }
    if (in.bad()) {
        return Refuse("cannot read " + file.string(), RC_FILE);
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
