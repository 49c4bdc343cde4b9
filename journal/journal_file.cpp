/*
 * Turns a flash backup into JSON text and back, and derives the name of a panel's journal file.
 * Writer and parser share the key names, the format number and the lower-case hex coding, so a
 * change on one side needs its match on the other. The parser returns a backup only after the
 * format, the field sizes, the sector range and the digest of the bytes have all passed.
 */
#include "journal/journal_file.h"

#include <nlohmann/json.hpp>

#include <cstdio>

#include "engine/tcon_protocol.h"

namespace {

using Json = nlohmann::json;
using protocol::flash::kKnownFlashEnd;
using protocol::flash::kSectorSize;

// ParseJournal refuses every other number, so changing this makes the journals already on disk
// unreadable.
constexpr int kFormat = 1;

std::string Hex(const std::uint8_t* bytes, std::size_t length) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string text;
    text.reserve(length * 2);
    for (std::size_t i = 0; i < length; ++i) {
        text += kDigits[bytes[i] >> 4];
        text += kDigits[bytes[i] & 0x0F];
    }
    return text;
}

// Takes lower-case digits only, as Hex writes them: "0a" gives 10, "0A" is refused. An empty text
// is valid and gives no bytes. After false, `bytes` is either untouched or resized and partly
// filled, so its content must not be used.
bool FromHex(const std::string& text, std::vector<std::uint8_t>& bytes) {
    if (text.size() % 2 != 0) {
        return false;
    }
    const auto digit = [](char c) -> int {
        if (c >= '0' && c <= '9')
            return c - '0';
        if (c >= 'a' && c <= 'f')
            return c - 'a' + 10;
        return -1;
    };
    bytes.resize(text.size() / 2);
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const int high = digit(text[2 * i]);
        const int low = digit(text[2 * i + 1]);
        if (high < 0 || low < 0) {
            return false;
        }
        // The shift binds before the or: "a7" gives 10 << 4 | 7, which is 167.
        bytes[i] = static_cast<std::uint8_t>(high << 4 | low);
    }
    return true;
}

// One CRC runs over the sink identification and then the three numbers, each call going on from
// the last result. The numbers go in lowest byte first, whatever the machine's byte order. The
// digest is part of the file name, so another order of fields would make existing journals
// impossible to find.
std::uint32_t IdentityDigest(const PanelIdentity& panel) {
    std::uint32_t crc = Crc32(panel.sinkId.data(), panel.sinkId.size());
    const std::uint32_t rest[] = {panel.untouchedFrom, panel.untouchedTo, panel.untouchedDigest};
    for (const std::uint32_t value : rest) {
        const std::uint8_t bytes[] = {
            static_cast<std::uint8_t>(value), static_cast<std::uint8_t>(value >> 8),
            static_cast<std::uint8_t>(value >> 16), static_cast<std::uint8_t>(value >> 24)};
        crc = Crc32(bytes, sizeof bytes, crc);
    }
    return crc;
}

}  // namespace

std::string JournalText(const FlashBackup& backup) {
    const Json document = {
        {"journal", kFormat},
        {"program", backup.program},
        {"image_crc32", backup.imageDigest},
        {"panel",
         {{"sink_id", Hex(backup.panel.sinkId.data(), backup.panel.sinkId.size())},
          {"untouched_from", backup.panel.untouchedFrom},
          {"untouched_to", backup.panel.untouchedTo},
          {"untouched_crc32", backup.panel.untouchedDigest}}},
        {"base", backup.base},
        {"sectors", backup.Sectors()},
        {"status", {backup.status[0], backup.status[1]}},
        {"stage", backup.stage},
        {"bytes_crc32", Crc32(backup.bytes.data(), backup.bytes.size())},
        {"bytes", Hex(backup.bytes.data(), backup.bytes.size())},
    };
    return document.dump(1) + "\n";
}

std::optional<FlashBackup> ParseJournal(const std::string& text, std::string& error) {
    try {
        const Json document = Json::parse(text);
        if (document.at("journal").get<int>() != kFormat) {
            error = "a journal of another format";
            return std::nullopt;
        }
        FlashBackup backup;
        backup.program = document.at("program").get<std::string>();
        backup.imageDigest = document.at("image_crc32").get<std::uint32_t>();
        const Json& panel = document.at("panel");
        std::vector<std::uint8_t> sinkId;
        // The length is compared with the identity's own array, which keeps the copy below within
        // its bounds.
        if (!FromHex(panel.at("sink_id").get<std::string>(), sinkId) ||
            sinkId.size() != backup.panel.sinkId.size()) {
            error = "its panel's sink identification is not 12 bytes";
            return std::nullopt;
        }
        std::copy(sinkId.begin(), sinkId.end(), backup.panel.sinkId.begin());
        backup.panel.untouchedFrom = panel.at("untouched_from").get<std::uint32_t>();
        backup.panel.untouchedTo = panel.at("untouched_to").get<std::uint32_t>();
        backup.panel.untouchedDigest = panel.at("untouched_crc32").get<std::uint32_t>();
        backup.base = document.at("base").get<std::uint32_t>();
        const auto sectors = document.at("sectors").get<std::uint32_t>();
        const auto status = document.at("status").get<std::vector<std::uint8_t>>();
        backup.stage = document.at("stage").get<std::string>();
        if (status.size() != 2) {
            error = "its status registers are not a pair";
            return std::nullopt;
        }
        backup.status = {status[0], status[1]};
        if (backup.base % kSectorSize != 0 || sectors == 0 ||
            sectors > kKnownFlashEnd / kSectorSize ||
            backup.base + sectors * kSectorSize > kKnownFlashEnd) {
            error = "its sectors are not sectors of the known flash";
            return std::nullopt;
        }
        // Ties the data to the sector count: for two sectors the text must hold 4 * kSectorSize
        // hex digits, two for each byte. A text cut short is refused here, before the digest is
        // computed.
        if (!FromHex(document.at("bytes").get<std::string>(), backup.bytes) ||
            backup.bytes.size() != static_cast<std::size_t>(sectors) * kSectorSize) {
            error = "its bytes do not fill its sectors";
            return std::nullopt;
        }
        // The digest is taken over the decoded bytes, not over their hex text, just as JournalText
        // computes it.
        if (Crc32(backup.bytes.data(), backup.bytes.size()) !=
            document.at("bytes_crc32").get<std::uint32_t>()) {
            error = "its bytes do not match their digest";
            return std::nullopt;
        }
        return backup;
    } catch (const Json::exception& problem) {
        error = std::string("not a journal: ") + problem.what();
        return std::nullopt;
    }
}

std::string JournalFileName(const std::string& lockName, const PanelIdentity& panel) {
    char digest[16];
    // Eight digits with leading zeros and the terminator take 9 of the 16 characters. A digest of
    // 0x1f under the lock name "panel" gives "panel-0000001f.journal"; PanelJournal::AllWaiting
    // picks files by that beginning and ending.
    std::snprintf(digest, sizeof digest, "%08x", static_cast<unsigned>(IdentityDigest(panel)));
    return lockName + "-" + digest + ".journal";
}
