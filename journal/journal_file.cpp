#include "journal/journal_file.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <limits>
#include <utility>

#include "engine/tcon_protocol.h"

namespace {

using Json = nlohmann::json;
using protocol::flash::kKnownFlashEnd;
using protocol::flash::kSectorSize;

// The format: 2 digests every field; 1, written before, digested the bytes alone.
constexpr int kFormat = 2;
constexpr int kFormatBytesDigestOnly = 1;
constexpr const char* kDigestKey = "journal_crc32";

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

// A journal of an earlier version says "before the first erase" for a kept one.
constexpr std::pair<JournalStage, const char*> kStages[] = {
    {JournalStage::kKept, "kept"},
    {JournalStage::kVerified, "written and verified"},
    {JournalStage::kPutBack, "put back"},
    {JournalStage::kKept, "before the first erase"},
};

const char* StageText(JournalStage stage) {
    for (const auto& [value, text] : kStages) {
        if (value == stage) {
            return text;
        }
    }
    return "kept";
}

std::string PagesHex(const std::vector<std::uint32_t>& pages) {
    std::vector<std::uint8_t> bytes;
    for (const std::uint32_t page : pages) {
        for (int shift = 24; shift >= 0; shift -= 8) {
            bytes.push_back(static_cast<std::uint8_t>(page >> shift));
        }
    }
    return Hex(bytes.data(), bytes.size());
}

std::uint32_t IdentityDigest(const PanelIdentity& panel) {
    std::uint32_t crc = Crc32(panel.sinkId.data(), panel.sinkId.size());
    if (panel.edidRead) {
        crc = Crc32(panel.edidId.data(), panel.edidId.size(), crc);
    }
    const std::uint32_t rest[] = {panel.untouchedFrom, panel.untouchedTo, panel.untouchedDigest};
    for (const std::uint32_t value : rest) {
        const std::uint8_t bytes[] = {
            static_cast<std::uint8_t>(value), static_cast<std::uint8_t>(value >> 8),
            static_cast<std::uint8_t>(value >> 16), static_cast<std::uint8_t>(value >> 24)};
        crc = Crc32(bytes, sizeof bytes, crc);
    }
    return crc;
}

// Everything the journal says, as one JSON object: the file is this object with its digest
// added, and the digest is taken of this object, so a field added here is covered with the rest.
Json Fields(const FlashBackup& backup) {
    Json fields = {
        {"journal", kFormat},
        {"program", backup.program},
        {"image_crc32", backup.imageDigest},
        {"panel",
         {{"sink_id", Hex(backup.panel.sinkId.data(), backup.panel.sinkId.size())},
          {"edid_id", backup.panel.edidRead
                          ? Hex(backup.panel.edidId.data(), backup.panel.edidId.size())
                          : std::string()},
          {"untouched_from", backup.panel.untouchedFrom},
          {"untouched_to", backup.panel.untouchedTo},
          {"untouched_crc32", backup.panel.untouchedDigest}}},
        {"base", backup.base},
        {"sectors", backup.Sectors()},
        {"status", {backup.status[0], backup.status[1]}},
        {"stage", StageText(backup.stage)},
        {"image_pages_crc32", PagesHex(backup.imagePages)},
        {"bytes_crc32", Crc32(backup.bytes.data(), backup.bytes.size())},
        {"bytes", Hex(backup.bytes.data(), backup.bytes.size())},
    };
    // Only a previous state has one: a journal's text (and so its digest) is as before.
    if (!backup.keptAt.empty()) {
        fields["kept_at"] = backup.keptAt;
    }
    return fields;
}

// The CRC-32 of the fields in JSON's compact form. Its keys come in order and its numbers in one
// spelling, so the file's own layout (indents, line ends) does not change it.
std::uint32_t DigestOf(const Json& fields) {
    const std::string compact = fields.dump();
    return Crc32(reinterpret_cast<const std::uint8_t*>(compact.data()), compact.size());
}

// A journal nests two deep (its panel, its status pair). The JSON library writes and copies a
// document recursively, so a file of brackets nested a million deep would end the program
// before it could say the journal is damaged.
constexpr int kMaxNesting = 8;

bool NestedTooDeep(const std::string& text) {
    int depth = 0;
    bool inString = false;
    bool escaped = false;
    for (const char c : text) {
        if (inString) {
            if (escaped) {
                escaped = false;
            } else if (c == '\\') {
                escaped = true;
            } else if (c == '"') {
                inString = false;
            }
            continue;
        }
        if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            if (++depth > kMaxNesting) {
                return true;
            }
        } else if (c == ']' || c == '}') {
            --depth;
        }
    }
    return false;
}

// What is wrong with a journal, in a person's words; thrown by the readers below and caught once.
struct Damaged {
    std::string what;
};

std::string Shown(const Json& value) {
    std::string text = value.dump();
    return text.size() > 24 ? text.substr(0, 20) + "..." : text;
}

const Json& Field(const Json& object, const std::string& name) {
    const auto found = object.find(name);
    if (found == object.end()) {
        throw Damaged{"it has no \"" + name + "\""};
    }
    return *found;
}

// A whole number from 0 to `max`: JSON's negative, fractional and exponent forms are refused,
// where a conversion would take -1 as 4294967295 and 1.5 as 1.
std::uint32_t Whole(const Json& value, const std::string& name,
                    std::uint32_t max = std::numeric_limits<std::uint32_t>::max()) {
    if (!value.is_number_unsigned() || value.get<std::uint64_t>() > max) {
        throw Damaged{"its \"" + name + "\" is " + Shown(value) +
                      ", not a whole number from 0 to " + std::to_string(max)};
    }
    return static_cast<std::uint32_t>(value.get<std::uint64_t>());
}

std::string Text(const Json& value, const std::string& name) {
    if (!value.is_string()) {
        throw Damaged{"its \"" + name + "\" is " + Shown(value) + ", not a text"};
    }
    return value.get<std::string>();
}

std::vector<std::uint8_t> HexBytes(const Json& value, const std::string& name) {
    std::vector<std::uint8_t> bytes;
    if (!FromHex(Text(value, name), bytes)) {
        throw Damaged{"its \"" + name + "\" is not bytes in hex"};
    }
    return bytes;
}

// The format before the whole journal was digested held these fields and no others; a field it
// did not write, its digest included, was put there since.
void CheckEarlierFormatFields(const Json& document) {
    static const char* const kFields[] = {"journal",     "program", "image_crc32", "panel",
                                          "base",        "sectors", "status",      "stage",
                                          "bytes_crc32", "bytes"};
    for (const auto& [key, value] : document.items()) {
        if (std::find(std::begin(kFields), std::end(kFields), key) == std::end(kFields)) {
            throw Damaged{"it holds \"" + key + "\", which no journal of format " +
                          std::to_string(kFormatBytesDigestOnly) + " has"};
        }
    }
}

void CheckDigest(const Json& document) {
    Json fields = document;
    const std::uint32_t digest = Whole(Field(fields, kDigestKey), kDigestKey);
    fields.erase(kDigestKey);
    if (DigestOf(fields) != digest) {
        throw Damaged{
            "what it says does not match its digest (it was changed after it was "
            "written)"};
    }
}

FlashBackup Backup(const Json& document) {
    FlashBackup backup;
    backup.program = Text(Field(document, "program"), "program");
    backup.imageDigest = Whole(Field(document, "image_crc32"), "image_crc32");
    const Json& panel = Field(document, "panel");
    if (!panel.is_object()) {
        throw Damaged{"its \"panel\" is not an object"};
    }
    const std::vector<std::uint8_t> sinkId = HexBytes(Field(panel, "sink_id"), "sink_id");
    if (sinkId.size() != backup.panel.sinkId.size()) {
        throw Damaged{"its panel's sink identification is not 12 bytes"};
    }
    std::copy(sinkId.begin(), sinkId.end(), backup.panel.sinkId.begin());
    // The EDID's identification, where the pass could read one: "" when it could not.
    if (const auto edid = panel.find("edid_id"); edid != panel.end()) {
        const std::vector<std::uint8_t> edidId = HexBytes(*edid, "edid_id");
        if (!edidId.empty() && edidId.size() != backup.panel.edidId.size()) {
            throw Damaged{"its panel's EDID identification is not 10 bytes"};
        }
        backup.panel.edidRead = !edidId.empty();
        std::copy(edidId.begin(), edidId.end(), backup.panel.edidId.begin());
    }
    backup.panel.untouchedFrom = Whole(Field(panel, "untouched_from"), "untouched_from");
    backup.panel.untouchedTo = Whole(Field(panel, "untouched_to"), "untouched_to");
    backup.panel.untouchedDigest = Whole(Field(panel, "untouched_crc32"), "untouched_crc32");

    backup.base = Whole(Field(document, "base"), "base");
    const std::uint32_t sectors = Whole(Field(document, "sectors"), "sectors");
    // base is below the end before anything is taken from it: nothing here can wrap.
    if (backup.base % kSectorSize != 0 || backup.base >= kKnownFlashEnd || sectors == 0 ||
        sectors > (kKnownFlashEnd - backup.base) / kSectorSize) {
        char range[120];
        std::snprintf(range, sizeof range,
                      "its %u sectors from 0x%06X are not sectors of the known flash "
                      "(0x000000-0x%06X)",
                      static_cast<unsigned>(sectors), static_cast<unsigned>(backup.base),
                      static_cast<unsigned>(kKnownFlashEnd - 1));
        throw Damaged{range};
    }
    const Json& status = Field(document, "status");
    if (!status.is_array() || status.size() != 2) {
        throw Damaged{"its status registers are not a pair"};
    }
    backup.status = {static_cast<std::uint8_t>(Whole(status[0], "status", 0xFF)),
                     static_cast<std::uint8_t>(Whole(status[1], "status", 0xFF))};
    const std::string stage = Text(Field(document, "stage"), "stage");
    const auto known = std::find_if(std::begin(kStages), std::end(kStages),
                                    [&](const auto& entry) { return stage == entry.second; });
    if (known == std::end(kStages)) {
        throw Damaged{"its stage \"" + stage + "\" is none a pass writes"};
    }
    backup.stage = known->first;
    backup.bytes = HexBytes(Field(document, "bytes"), "bytes");
    if (backup.bytes.size() != static_cast<std::size_t>(sectors) * kSectorSize) {
        throw Damaged{"its bytes do not fill its sectors"};
    }
    // What the pass writes, a digest a page, for telling what a cut of it can have left.
    if (const auto listed = document.find("image_pages_crc32"); listed != document.end()) {
        const std::vector<std::uint8_t> pages = HexBytes(*listed, "image_pages_crc32");
        const std::size_t expected =
            static_cast<std::size_t>(sectors) * (kSectorSize / protocol::flash::kPageSize) * 4;
        if (!pages.empty() && pages.size() != expected) {
            throw Damaged{"its page digests do not cover its sectors"};
        }
        for (std::size_t i = 0; i < pages.size(); i += 4) {
            backup.imagePages.push_back(static_cast<std::uint32_t>(pages[i]) << 24 |
                                        static_cast<std::uint32_t>(pages[i + 1]) << 16 |
                                        static_cast<std::uint32_t>(pages[i + 2]) << 8 |
                                        pages[i + 3]);
        }
    }
    if (const auto kept = document.find("kept_at"); kept != document.end()) {
        backup.keptAt = Text(*kept, "kept_at");
        // Shown to a person on one line: only what the writer writes.
        if (backup.keptAt.empty() || backup.keptAt.size() > 32 ||
            !std::all_of(backup.keptAt.begin(), backup.keptAt.end(), [](char c) {
                return (c >= '0' && c <= '9') || c == '-' || c == ':' || c == 'T' || c == 'Z';
            })) {
            throw Damaged{"its \"kept_at\" is not a time"};
        }
    }
    if (Crc32(backup.bytes.data(), backup.bytes.size()) !=
        Whole(Field(document, "bytes_crc32"), "bytes_crc32")) {
        throw Damaged{"its bytes do not match their digest"};
    }
    return backup;
}

}  // namespace

std::string JournalText(const FlashBackup& backup) {
    Json document = Fields(backup);
    document[kDigestKey] = DigestOf(document);
    return document.dump(1) + "\n";
}

std::optional<FlashBackup> ParseJournal(const std::string& text, std::string& error) {
    try {
        if (NestedTooDeep(text)) {
            throw Damaged{"it is nested deeper than any journal"};
        }
        Json document;
        try {
            document = Json::parse(text);
        } catch (const Json::parse_error& problem) {
            throw Damaged{problem.byte > text.size()
                              ? std::string("its text ends before the journal does")
                              : "its text is not JSON from byte " + std::to_string(problem.byte)};
        }
        if (!document.is_object()) {
            throw Damaged{"it is not a JSON object"};
        }
        const std::uint32_t format = Whole(Field(document, "journal"), "journal");
        if (format == kFormat) {
            CheckDigest(document);
        } else if (format == kFormatBytesDigestOnly) {
            CheckEarlierFormatFields(document);
        } else {
            error = "a journal of format " + std::to_string(format) +
                    ", which this version does not read";
            return std::nullopt;
        }
        return Backup(document);
    } catch (const Damaged& damaged) {
        error = "damaged: " + damaged.what;
    } catch (const Json::exception&) {
        error = "damaged: it is not a journal's JSON";
    }
    return std::nullopt;
}

std::string JournalFileName(const std::string& lockName, const FlashBackup& backup,
                            const char* extension) {
    char digest[24];
    std::snprintf(digest, sizeof digest, "%08x-%08x",
                  static_cast<unsigned>(IdentityDigest(backup.panel)),
                  static_cast<unsigned>(Crc32(backup.bytes.data(), backup.bytes.size())));
    return lockName + "-" + digest + extension;
}
