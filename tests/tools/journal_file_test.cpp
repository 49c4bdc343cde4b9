// The journal's file read as it stands on disk: what it says comes back whole, and a file that
// was changed, cut short or holds a number no pass writes is refused as damaged, in words, before
// any of it can reach a panel.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <functional>
#include <string>
#include <vector>

#include "byte_pattern.h"
#include "engine/flash_journal.h"
#include "journal/journal_file.h"

namespace {

using Json = nlohmann::json;

FlashBackup ThreeSectors() {
    FlashBackup backup;
    backup.program = "zelvo";
    backup.imageDigest = 0x1234ABCD;
    backup.panel.sinkId = {0x00, 0x1B, 0x7E, 'T', 'Q', '7', '2', '5', '1', 1, 1, 0};
    backup.panel.untouchedFrom = 0x0000;
    backup.panel.untouchedTo = 0x4000;
    backup.panel.untouchedDigest = 0xCAFEF00D;
    backup.base = 0x4000;
    backup.bytes = test_support::Pattern(3 * 4096, 0x21);
    backup.status = {0x9C, 0x02};
    return backup;
}

// The journal's text with `change` made to its JSON and nothing else, the digest included.
std::string Changed(const FlashBackup& backup, const std::function<void(Json&)>& change) {
    Json document = Json::parse(JournalText(backup));
    change(document);
    return document.dump(1);
}

// What a person or a changed byte on the disk makes of one value: another of the same kind.
Json Other(const Json& value) {
    if (value.is_number_unsigned()) {
        return value.get<std::uint64_t>() ^ 1u;
    }
    if (value.is_number_integer()) {
        return value.get<std::int64_t>() ^ 1;
    }
    if (value.is_string()) {
        std::string text = value.get<std::string>();
        if (text.empty()) {
            return "x";
        }
        // A hex digit stays a hex digit; any other text changes too.
        text.back() = text.back() == '0' ? '1' : '0';
        return text;
    }
    if (value.is_boolean()) {
        return !value.get<bool>();
    }
    return 0;
}

// The digest that a writer of the current format puts in: the CRC-32 of the rest of the journal
// in JSON's compact form, its keys in order.
void Seal(Json& document) {
    document.erase("journal_crc32");
    const std::string rest = document.dump();
    document["journal_crc32"] =
        Crc32(reinterpret_cast<const std::uint8_t*>(rest.data()), rest.size());
}

void ExpectDamaged(const std::string& text, const std::string& what) {
    SCOPED_TRACE(what);
    std::string error;
    EXPECT_FALSE(ParseJournal(text, error).has_value());
    EXPECT_NE(error.find("damaged"), std::string::npos) << error;
    // The library's own words are not a person's.
    EXPECT_EQ(error.find("json"), std::string::npos) << error;
    EXPECT_EQ(error.find("parse_error"), std::string::npos) << error;
}

TEST(JournalFile, ReadsBackWhatItWrote) {
    FlashBackup withBrackets = ThreeSectors();
    // Brackets in a text are not nesting, and a quote or a backslash in it does not end it.
    withBrackets.program = "said \"[[[[[[[[[[{{{{{{{{{{\\\" and [[[[[[[[[[";
    for (const FlashBackup& backup : {ThreeSectors(), withBrackets}) {
        std::string error;
        const std::optional<FlashBackup> read = ParseJournal(JournalText(backup), error);
        ASSERT_TRUE(read.has_value()) << error;
        EXPECT_EQ(*read, backup);
    }
}

// Every value the file holds, whichever field it is in and whichever fields are added later,
// changed with the digest left as it was.
TEST(JournalFile, EveryValueChangedIsDamaged) {
    const FlashBackup backup = ThreeSectors();
    const Json flat = Json::parse(JournalText(backup)).flatten();
    ASSERT_GT(flat.size(), 10u);
    for (const auto& [pointer, value] : flat.items()) {
        if (pointer == "/journal") {
            continue;  // another format is told as such: below
        }
        ExpectDamaged(Changed(backup,
                              [&](Json& document) {
                                  const Json::json_pointer at(pointer);
                                  document[at] = Other(value);
                              }),
                      pointer + " changed");
        ExpectDamaged(Changed(backup,
                              [&](Json& document) {
                                  const Json::json_pointer at(pointer);
                                  Json& parent = document[at.parent_pointer()];
                                  if (parent.is_array()) {
                                      parent.erase(std::stoul(at.back()));
                                  } else {
                                      parent.erase(at.back());
                                  }
                              }),
                      pointer + " taken away");
    }
}

TEST(JournalFile, AFieldAddedIsDamaged) {
    ExpectDamaged(Changed(ThreeSectors(), [](Json& document) { document["base2"] = 0; }),
                  "a field added");
}

TEST(JournalFile, ACutJournalIsDamaged) {
    const std::string text = JournalText(ThreeSectors());
    for (const std::size_t length :
         {std::size_t{0}, std::size_t{1}, text.size() / 2, text.size() - 2}) {
        ExpectDamaged(text.substr(0, length), "cut at " + std::to_string(length));
    }
    ExpectDamaged("[]", "not an object");
    const std::size_t deep = 200000;
    ExpectDamaged(
        "{\"journal\": 2, \"x\": " + std::string(deep, '[') + std::string(deep, ']') + "}",
        "nested deeper than any journal");
    ExpectDamaged(std::string("{\"journal\": 2, \"base\": \"\xC3\x28\"}"), "not UTF-8");
}

TEST(JournalFile, AnotherFormatIsToldAsSuch) {
    const std::string text =
        Changed(ThreeSectors(), [](Json& document) { document["journal"] = 9; });
    std::string error;
    EXPECT_FALSE(ParseJournal(text, error).has_value());
    EXPECT_NE(error.find("format 9"), std::string::npos) << error;
}

// A journal as the version before the whole-journal digest wrote it: no digest of its own, the
// bytes' digest alone. One may wait on a machine across an upgrade; it is read, every value
// checked as any journal's is.
std::string FormatOne(const std::string& base, const std::string& sectors,
                      const std::string& status) {
    const std::vector<std::uint8_t> bytes = test_support::Pattern(3 * 4096, 0x21);
    std::string hex;
    for (const std::uint8_t byte : bytes) {
        static constexpr char kDigits[] = "0123456789abcdef";
        hex += kDigits[byte >> 4];
        hex += kDigits[byte & 0x0F];
    }
    return "{\n \"base\": " + base + ",\n \"bytes\": \"" + hex +
           "\",\n \"bytes_crc32\": " + std::to_string(Crc32(bytes.data(), bytes.size())) +
           ",\n \"image_crc32\": 305441741,\n \"journal\": 1,\n \"panel\": {\n  \"sink_id\": "
           "\"001b7e545137323531010100\",\n  \"untouched_crc32\": 3405705229,\n  "
           "\"untouched_from\": 0,\n  \"untouched_to\": 16384\n },\n \"program\": \"zelvo\",\n "
           "\"sectors\": " +
           sectors + ",\n \"stage\": \"before the first erase\",\n \"status\": " + status + "\n}\n";
}

TEST(JournalFile, AJournalOfTheEarlierFormatIsRead) {
    std::string error;
    const std::optional<FlashBackup> read =
        ParseJournal(FormatOne("16384", "3", "[156, 2]"), error);
    ASSERT_TRUE(read.has_value()) << error;
    EXPECT_EQ(*read, ThreeSectors());
    // Written again, it is the current format.
    EXPECT_EQ(Json::parse(JournalText(*read))["journal"], 2);
}

// Numbers that no pass writes, each in both formats; the current format's with its digest made
// again, so that the check itself is what refuses them.
TEST(JournalFile, NumbersOutsideTheFlashAreDamaged) {
    struct Case {
        const char* name;
        const char* base;
        const char* sectors;
        const char* status;
    };
    const std::vector<Case> cases = {
        {"a base past the flash", "65536", "3", "[156, 2]"},
        {"a base whose sectors end past the flash", "61440", "3", "[156, 2]"},
        {"a base that wraps in 32 bits", "4294963200", "3", "[156, 2]"},
        {"a base past 32 bits", "4294983680", "3", "[156, 2]"},
        {"a negative base", "-4096", "3", "[156, 2]"},
        {"a fractional base", "16384.5", "3", "[156, 2]"},
        {"a base written with an exponent", "1.6384e4", "3", "[156, 2]"},
        {"a base inside a sector", "16385", "3", "[156, 2]"},
        {"a base in words", "\"16384\"", "3", "[156, 2]"},
        {"no sectors", "16384", "0", "[156, 2]"},
        {"more sectors than the bytes", "16384", "4", "[156, 2]"},
        {"sectors that wrap", "16384", "1048577", "[156, 2]"},
        {"negative sectors", "16384", "-1", "[156, 2]"},
        {"fractional sectors", "16384", "2.5", "[156, 2]"},
        {"a status register past a byte", "16384", "3", "[156, 258]"},
        {"a negative status register", "16384", "3", "[-100, 2]"},
        {"a fractional status register", "16384", "3", "[156, 2.5]"},
        {"one status register", "16384", "3", "[156]"},
        {"three status registers", "16384", "3", "[156, 2, 0]"},
        {"status registers in words", "16384", "3", "\"9c02\""},
    };
    for (const Case& c : cases) {
        const std::string formatOne = FormatOne(c.base, c.sectors, c.status);
        ExpectDamaged(formatOne, std::string(c.name) + ", the earlier format");
        Json document = Json::parse(formatOne);
        document["journal"] = 2;
        Seal(document);
        ExpectDamaged(document.dump(1), std::string(c.name) + ", the current format");
    }
}

// The earlier format has no digest of its own: one that says it does was changed.
TEST(JournalFile, TheEarlierFormatWithADigestIsDamaged) {
    Json document = Json::parse(JournalText(ThreeSectors()));
    document["journal"] = 1;
    ExpectDamaged(document.dump(1), "format 1 with the current digest");
}

}  // namespace
