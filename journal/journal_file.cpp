#include "journal/journal_file.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <utility>

#include "engine/tcon_protocol.h"

namespace {

using Json = nlohmann::json;
using protocol::flash::kKnownFlashEnd;
using protocol::flash::kSectorSize;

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

}  // namespace

std::string JournalText(const FlashBackup& backup) {
    const Json document = {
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
        if (!FromHex(panel.at("sink_id").get<std::string>(), sinkId) ||
            sinkId.size() != backup.panel.sinkId.size()) {
            error = "its panel's sink identification is not 12 bytes";
            return std::nullopt;
        }
        std::copy(sinkId.begin(), sinkId.end(), backup.panel.sinkId.begin());
        std::vector<std::uint8_t> edidId;
        if (const auto edid = panel.find("edid_id"); edid != panel.end()) {
            if (!FromHex(edid->get<std::string>(), edidId) ||
                (!edidId.empty() && edidId.size() != backup.panel.edidId.size())) {
                error = "its panel's EDID identification is not 10 bytes";
                return std::nullopt;
            }
        }
        backup.panel.edidRead = !edidId.empty();
        std::copy(edidId.begin(), edidId.end(), backup.panel.edidId.begin());
        backup.panel.untouchedFrom = panel.at("untouched_from").get<std::uint32_t>();
        backup.panel.untouchedTo = panel.at("untouched_to").get<std::uint32_t>();
        backup.panel.untouchedDigest = panel.at("untouched_crc32").get<std::uint32_t>();
        backup.base = document.at("base").get<std::uint32_t>();
        const auto sectors = document.at("sectors").get<std::uint32_t>();
        const auto status = document.at("status").get<std::vector<std::uint8_t>>();
        const std::string stage = document.at("stage").get<std::string>();
        const auto known = std::find_if(std::begin(kStages), std::end(kStages),
                                        [&](const auto& entry) { return stage == entry.second; });
        if (known == std::end(kStages)) {
            error = "its stage \"" + stage + "\" is none a pass writes";
            return std::nullopt;
        }
        backup.stage = known->first;
        std::vector<std::uint8_t> pages;
        if (const auto listed = document.find("image_pages_crc32"); listed != document.end()) {
            if (!FromHex(listed->get<std::string>(), pages) || pages.size() % 4 != 0) {
                error = "its page digests are not whole digests";
                return std::nullopt;
            }
        }
        for (std::size_t i = 0; i < pages.size(); i += 4) {
            backup.imagePages.push_back(static_cast<std::uint32_t>(pages[i]) << 24 |
                                        static_cast<std::uint32_t>(pages[i + 1]) << 16 |
                                        static_cast<std::uint32_t>(pages[i + 2]) << 8 |
                                        pages[i + 3]);
        }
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
        if (!FromHex(document.at("bytes").get<std::string>(), backup.bytes) ||
            backup.bytes.size() != static_cast<std::size_t>(sectors) * kSectorSize) {
            error = "its bytes do not fill its sectors";
            return std::nullopt;
        }
        if (!backup.imagePages.empty() &&
            backup.imagePages.size() !=
                static_cast<std::size_t>(sectors) * (kSectorSize / protocol::flash::kPageSize)) {
            error = "its page digests do not cover its sectors";
            return std::nullopt;
        }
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

std::string JournalFileName(const std::string& lockName, const FlashBackup& backup) {
    char digest[24];
    std::snprintf(digest, sizeof digest, "%08x-%08x",
                  static_cast<unsigned>(IdentityDigest(backup.panel)),
                  static_cast<unsigned>(Crc32(backup.bytes.data(), backup.bytes.size())));
    return lockName + "-" + digest + ".journal";
}
