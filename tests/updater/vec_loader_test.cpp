/*
 * Checks how the text of a .vec file becomes image bytes and how the outcome is reported.
 * RecordByte is tried alone on single records; the fixture then writes whole files to a scratch
 * folder, passes them to LoadVecImage and inspects the result code, the slots and the buffer.
 * Slots and buffer outlive a single load, so tests that load repeatedly reset what they compare.
 * Failures differ in what they leave behind: an unreadable or non-text file changes nothing, while
 * a failed size or signature check still records the kind.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <vector>

#include "engine/updater_host.h"
#include "sim_panel_file.h"
#include "updater/vec_loader.h"

namespace {

namespace fs = std::filesystem;

// The result is the low byte of the parsed number: 1A5 gives 0xA5, -1 gives 0xFF and text without
// digits gives 0. The limit matters where long has 64 bits: 100000000 would fit there and give
// 0x00 instead of 0xFF.
TEST(RecordByte, ReadsAsStrtolBaseSixteenOnA32BitLong) {
    const std::vector<std::pair<std::string, int>> cases = {
        {"\n", 0x00},           {"1A5\n", 0xA5},  {"0x3c\n", 0x3C}, {"-1\n", 0xFF},
        {"zz\n", 0x00},         {"  7f\n", 0x7F}, {"+10", 0x10},    {"A5 junk\n", 0xA5},
        {"100000000\n", 0xFF},   // beyond a 32-bit long: its limit, 0x7FFFFFFF
        {"-100000000\n", 0x00},  // its lower limit, 0x80000000
    };
    for (const auto& [record, byte] : cases) {
        SCOPED_TRACE(record);
        EXPECT_EQ(RecordByte(record), byte);
    }
}

class VecLoaderTest : public ::testing::Test {
  protected:
    void SetUp() override {
        folder = testsupport::MakeScratchFolder("vec");
        buffer.assign(kImageBufferSize, 0x00);
        // The slots point into the vector's storage, so a test must not resize the buffer
        // afterwards.
        slots.buffer = buffer.data();
    }
    void TearDown() override { fs::remove_all(folder); }

    // Each call overwrites the same file. Binary mode keeps the line ends exactly as the test
    // spells them.
    fs::path File(const std::string& text) {
        const fs::path file = folder / "image.vec";
        std::ofstream(file, std::ios::binary) << text;
        return file;
    }

    static std::string Lines(const std::vector<std::uint8_t>& bytes, const char* end = "\n") {
        std::string text;
        char line[8];
        for (const std::uint8_t byte : bytes) {
            std::snprintf(line, sizeof line, "%02X", byte);
            text += line;
            text += end;
        }
        return text;
    }

    static std::vector<std::uint8_t> Config(std::size_t size) {
        std::vector<std::uint8_t> bytes(size, 0x11);
        bytes[0] = 0xA5;
        bytes[1] = 0xF0;
        return bytes;
    }

    // The length goes into the first two bytes, high byte first, so size must be at least 2.
    static std::vector<std::uint8_t> Code(std::size_t size, std::uint16_t length) {
        std::vector<std::uint8_t> bytes(size, 0x22);
        bytes[0] = static_cast<std::uint8_t>(length >> 8);
        bytes[1] = static_cast<std::uint8_t>(length);
        return bytes;
    }

    fs::path folder;
    std::vector<std::uint8_t> buffer;
    ImageSlots slots;
};

TEST_F(VecLoaderTest, ChecksEachKindBySizeAndHeader) {
    struct Case {
        const char* name;
        std::vector<std::uint8_t> bytes;
        std::int32_t kind;
        ResultCode result;
        std::uint8_t sectors;
    };
    // A code image passes when its length field plus 8 fits the file: 4088 + 8 = 4096 is accepted,
    // 4089 + 8 is not. Sectors are counted in 4096-byte units, rounded up, so 4097 bytes take 2.
    const std::vector<Case> cases = {
        {"empty config", {}, vec_cfg, RC_CFG_SIGNATURE, 0},
        {"empty code", {}, vec_code, RC_IMAGE_SIZE, 0},
        {"config 16383", Config(16383), vec_cfg, RC_OK, 4},
        {"config 16384", Config(16384), vec_cfg, RC_IMAGE_SIZE, 0},
        {"config unsigned", std::vector<std::uint8_t>(100, 0x11), vec_cfg, RC_CFG_SIGNATURE, 0},
        {"code exact", Code(4096, 4096 - 8), vec_code, RC_OK, 1},
        {"code one short", Code(4096, 4096 - 7), vec_code, RC_IMAGE_SIZE, 0},
        {"code 4097", Code(4097, 100), vec_code, RC_OK, 2},
        {"code full", Code(49152, 49152 - 8), vec_code, RC_OK, 12},
        {"code with signature", Config(300), vec_code, RC_IMAGE_SIZE, 0},  // length 0xA5F0
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The buffer is deliberately left as the previous case filled it, so bytes of a longer
        // image would show up in the 0xFF check below.
        slots = ImageSlots{buffer.data()};
        EXPECT_EQ(LoadVecImage(File(Lines(c.bytes)), c.kind, slots), c.result);
        EXPECT_EQ(slots.loaded, c.result == RC_OK ? 1 : 0);
        EXPECT_EQ(slots.kind, c.kind);
        EXPECT_EQ(slots.sectorCount, c.sectors);
        EXPECT_EQ(slots.byteCount, c.result == RC_OK ? c.bytes.size() : 0u);
        // The buffer holds the file's bytes and 0xFF after them.
        EXPECT_TRUE(std::equal(c.bytes.begin(), c.bytes.end(), buffer.begin()));
        EXPECT_TRUE(std::all_of(buffer.begin() + static_cast<long>(c.bytes.size()), buffer.end(),
                                [](std::uint8_t b) { return b == 0xFF; }));
    }
}

TEST_F(VecLoaderTest, RecordsAreLinePiecesOfFifteenCharactersWithCrLfAsOneEnd) {
    // A fourteen-character line and its end is one record; fifteen characters and the end are
    // two, the second being the lone line end. A last line without an end still counts.
    const std::string text = "A5\r\nF0\n0000000000000c\n00000000000001D\n\n0x3c";
    ASSERT_EQ(LoadVecImage(File(text), vec_cfg, slots), RC_OK);
    // The two zero bytes come from the line end split off the fifteen-character line and from the
    // blank line after it.
    EXPECT_EQ(slots.byteCount, 7);
    const std::vector<std::uint8_t> expected = {0xA5, 0xF0, 0x0C, 0x1D, 0x00, 0x00, 0x3C};
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), buffer.begin()));
}

TEST_F(VecLoaderTest, StopsAtTheRecordBeyondTheBufferAndKeepsTheEarlierResult) {
    // These values describe an earlier load, and the kind differs from the one requested below, so
    // any overwriting would show.
    slots.kind = vec_cfg;
    slots.sectorCount = 3;
    slots.byteCount = 9000;
    std::vector<std::uint8_t> bytes = Code(49153, 100);
    EXPECT_EQ(LoadVecImage(File(Lines(bytes)), vec_code, slots), RC_IMAGE_SIZE);
    EXPECT_EQ(slots.loaded, 0);
    EXPECT_EQ(slots.kind, vec_cfg);
    EXPECT_EQ(slots.sectorCount, 3);
    EXPECT_EQ(slots.byteCount, 9000);
    EXPECT_EQ(buffer.size(), kImageBufferSize);  // nothing written beyond the buffer (ASan)
}

TEST_F(VecLoaderTest, MissingFileOrBufferIsReportedBeforeAnythingChanges) {
    slots.loaded = 1;
    EXPECT_EQ(LoadVecImage(folder / "missing.vec", vec_cfg, slots), RC_FILE);
    EXPECT_EQ(LoadVecImage(folder, vec_cfg, slots), RC_FILE);
    EXPECT_EQ(slots.loaded, 1);
    EXPECT_EQ(buffer[0], 0x00);

    slots.buffer = nullptr;
    EXPECT_EQ(LoadVecImage(File("A5\nF0\n"), vec_cfg, slots), RC_NO_BUFFERS);
}

// What editors and copy tools make of an image file: a UTF-8 byte-order mark is no record, while
// UTF-16 text and a binary image renamed to .vec are no image files at all.
TEST_F(VecLoaderTest, AByteOrderMarkIsSkippedAndAFileWithANulByteIsNoImage) {
    const std::string config = Lines(Config(300));
    // Left in place, the mark would join the first record, which would then read as 0x00 and spoil
    // the signature.
    ASSERT_EQ(LoadVecImage(File("\xEF\xBB\xBF" + config), vec_cfg, slots), RC_OK);
    EXPECT_EQ(slots.byteCount, 300);
    EXPECT_EQ(buffer[0], 0xA5);
    EXPECT_EQ(buffer[1], 0xF0);

    // The code image's length field must not take the mark's bytes for its own.
    const std::vector<std::uint8_t> code = Code(4096, 4096 - 8);
    ASSERT_EQ(LoadVecImage(File("\xEF\xBB\xBF" + Lines(code)), vec_code, slots), RC_OK);
    EXPECT_EQ(slots.byteCount, 4096);

    std::string utf16 = "\xFF\xFE";
    for (const char c : config) {
        utf16 += c;
        utf16 += '\0';
    }
    std::string binary(200, '\x11');
    binary[0] = '\xA5';
    binary[1] = '\xF0';
    binary[150] = '\0';
    // The first element is spelled as a pair so that the type of the whole list can be deduced.
    // The explicit length 3 keeps the NUL, at which a plain C string would end. The last case has
    // no NUL: just one mark is skipped, and a second is refused.
    for (const auto& [name, text] :
         {std::pair{"UTF-16", utf16},
          {"binary", binary},
          {"NUL in the last line", config + std::string("A5\0", 3)},
          {"two byte-order marks", "\xEF\xBB\xBF\xEF\xBB\xBF" + config}}) {
        SCOPED_TRACE(name);
        slots = ImageSlots{buffer.data()};
        slots.loaded = 1;
        std::fill(buffer.begin(), buffer.end(), 0x00);
        EXPECT_EQ(LoadVecImage(File(text), vec_cfg, slots), RC_FILE);
        EXPECT_EQ(slots.loaded, 1) << "nothing changes before the file is known to be text";
        EXPECT_EQ(buffer[0], 0x00);
    }
}

}  // namespace
