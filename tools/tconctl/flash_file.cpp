#include "flash_file.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

#include "engine/tcon_protocol.h"
#include "image/digest_file.h"
#include "numbers.h"
#include "platform/regular_file.h"
#include "platform/text.h"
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

// An update image is text, and a dump of the flash is not: written as it stands, an image would
// put its characters into the flash. Text here is printable ASCII in lines, which no dump of a
// real flash is; the extension alone already says what the person meant.
bool LooksLikeAnImage(const FlashFile& copy, const std::filesystem::path& file) {
    std::string extension = file.extension().string();
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (extension == ".vec") {
        return true;
    }
    const auto textual = [](std::uint8_t c) {
        return (c >= 0x20 && c < 0x7F) || c == '\n' || c == '\r' || c == '\t';
    };
    return std::all_of(copy.bytes.begin(), copy.bytes.end(), textual) &&
           std::find(copy.bytes.begin(), copy.bytes.end(), '\n') != copy.bytes.end();
}

// A file name as the question shows it: control characters would move the cursor or rewrite the
// question on the terminal, so they are shown as \xNN, as the updater's run log shows them.
std::string Shown(const std::filesystem::path& file) {
    return platform::ShownOnOneLine(file.string());
}

ResultCode CopyOrigin(const std::filesystem::path& file, const FlashFile& copy,
                      const std::string& fromText, std::uint32_t& from) {
    using protocol::flash::kKnownFlashEnd;
    std::string cause;
    std::optional<image::FlashOrigin> origin;
    if (const ResultCode r = image::CheckDigest(copy.bytes, file, std::nullopt, cause, &origin);
        r != RC_OK) {
        return Refuse(cause + "; nothing was written", r);
    }
    if (!fromText.empty()) {
        const auto given = FromArgument(fromText, kKnownFlashEnd);
        if (!given) {
            return RC_INVALID;
        }
        from = *given;
        return RC_OK;
    }
    if (origin) {
        if (origin->length != copy.bytes.size() ||
            origin->from % protocol::flash::kSectorSize != 0) {
            return Refuse(Shown(file) +
                              " does not hold what its digest file records it was read "
                              "from; give --from; nothing was written",
                          RC_INVALID);
        }
        from = origin->from;
        return RC_OK;
    }
    // A copy that says nothing of its place: only a copy of the whole flash from its start is
    // known to belong there.
    if (copy.bytes.size() == kDefaultDumpLength || copy.bytes.size() == kKnownFlashEnd) {
        from = 0;
        return RC_OK;
    }
    char message[200];
    std::snprintf(message, sizeof message,
                  " holds 0x%zX bytes and no record of where they were read from (no %s); give "
                  "--from with the flash address of its first byte",
                  copy.bytes.size(), "FILE.sha256");
    return Refuse(Shown(file) + message, RC_INVALID);
}
