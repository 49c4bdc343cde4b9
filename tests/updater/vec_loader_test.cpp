/*
 * Checks how a text image, one hexadecimal byte per line, becomes bytes in a buffer, and how each
 * unusable file is refused. The parsing of a single record and the escaping of quoted text are
 * tested directly; the other tests go through LoadVecImage. Their fixture turns byte vectors into
 * record text, writes it to a scratch file and hands the loader an ImageSlots that points into the
 * fixture's own buffer. The expectations follow the loader's stages: a file that cannot be opened
 * or read as text leaves slots and buffer alone, then a bad record stops the load, and only a
 * fully parsed image is judged by size and header.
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

// What stored files hold, and what a file that is no image holds in its lines.
TEST(ReadRecordByte, TakesOneOrTwoHexadecimalDigitsAndNothingElse) {
    struct Case {
        const char* record;
        RecordFault fault;
        int byte;  // when it is one
    };
    // The digits are counted, not valued: "007F" is above a byte although its value would fit.
    // "0x" with nothing after it is the digit 0 followed by a stray x, hence kTrailing, while
    // "x7F" has no digit to begin with. The last two rows pin the length limit: a long record that
    // still has its line end is judged by its digits, but 15 characters without one are too long
    // whatever they hold.
    const std::vector<Case> cases = {
        {"\n", RecordFault::kByte, 0x00},
        {"", RecordFault::kByte, 0x00},
        {"  \t\n", RecordFault::kByte, 0x00},
        {"7F\n", RecordFault::kByte, 0x7F},
        {"7f\n", RecordFault::kByte, 0x7F},
        {"0x3c\n", RecordFault::kByte, 0x3C},
        {"0X3C\n", RecordFault::kByte, 0x3C},
        {"  a5 \r\n", RecordFault::kByte, 0xA5},
        {"5", RecordFault::kByte, 0x05},
        {"00\n", RecordFault::kByte, 0x00},
        {"zz\n", RecordFault::kNoDigit, 0},
        {"<html>\n", RecordFault::kNoDigit, 0},
        {"x7F\n", RecordFault::kNoDigit, 0},
        {"-1\n", RecordFault::kSign, 0},
        {"+10\n", RecordFault::kSign, 0},
        {"1FF\n", RecordFault::kAboveByte, 0},
        {"0x100\n", RecordFault::kAboveByte, 0},
        {"007F\n", RecordFault::kAboveByte, 0},
        {"7F zz\n", RecordFault::kTrailing, 0},
        {"A5,F0\n", RecordFault::kTrailing, 0},
        {"0x\n", RecordFault::kTrailing, 0},
        {"7F;\n", RecordFault::kTrailing, 0},
        {"0000000000000c\n", RecordFault::kAboveByte, 0},
        {"            7F ", RecordFault::kTooLong, 0},  // 15 characters and no line end
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.record);
        // No case expects 0xEE, so a blank record must really store 0x00 to pass, not just report
        // kByte.
        std::uint8_t byte = 0xEE;
        EXPECT_EQ(ReadRecordByte(c.record, byte), c.fault);
        // After a fault the output byte is left open; callers may use it only with kByte.
        if (c.fault == RecordFault::kByte) {
            EXPECT_EQ(byte, c.byte);
        }
    }
}

TEST(EscapedForLine, ShowsControlCharactersAndBytesAboveAsciiAsHex) {
    // The two UTF-8 bytes C3 BC come out as two escapes, since the text is handled byte by byte.
    // Escaping keeps a quoted record on one line and stops an escape sequence in a file from
    // acting on the terminal that shows it.
    EXPECT_EQ(EscapedForLine("a\rb\x1B[2J\x7F\xC3\xBC"), "a\\x0Db\\x1B[2J\\x7F\\xC3\\xBC");
    EXPECT_EQ(EscapedForLine("plain 7F zz"), "plain 7F zz");
}

// Gives each test a fresh scratch folder and an empty buffer. slots.buffer is a raw pointer into
// the vector, so a test may overwrite the buffer's contents but must not resize it without setting
// the pointer again.
class VecLoaderTest : public ::testing::Test {
  protected:
    void SetUp() override {
        folder = testsupport::MakeScratchFolder("vec");
        // Filled with 0x00 because the loader pads with 0xFF: a buffer still at zero shows that a
        // refused load never touched it. The fill also has to precede the next line, as assign may
        // move the storage.
        buffer.assign(kImageBufferSize, 0x00);
        slots.buffer = buffer.data();
    }
    void TearDown() override { fs::remove_all(folder); }

    // Each call replaces the same image.vec, so only the latest text exists. Binary mode keeps
    // line ends and NUL bytes exactly as given on every platform, and the temporary stream closes
    // at the end of its statement, so the file is complete before the path is returned.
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

    // Smallest valid start of a configuration image: the signature A5 F0, then filler. The size
    // must be at least 2, or the header writes run past the vector.
    static std::vector<std::uint8_t> Config(std::size_t size) {
        std::vector<std::uint8_t> bytes(size, 0x11);
        bytes[0] = 0xA5;
        bytes[1] = 0xF0;
        return bytes;
    }

    // The length field is big-endian and excludes 8 bytes, so an image needs at least length + 8
    // bytes: 0x7000 - 8 is stored as 6F F8 and asks for 0x7000. The size must be at least 2 here
    // as well.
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
    // The sizes sit on both sides of each limit. A version takes two bytes, so a configuration
    // with its version at 0x2DA needs 0x2DC bytes and code with it at 0x6004 needs 0x6006. Sectors
    // are 4096 bytes, rounded up: 0x7001 bytes take 8. The unsigned configuration is also too
    // short for its version, yet the signature is the reason reported.
    const std::vector<Case> cases = {
        {"empty config", {}, vec_cfg, RC_CFG_SIGNATURE, 0},
        {"empty code", {}, vec_code, RC_IMAGE_SIZE, 0},
        {"config 16383", Config(16383), vec_cfg, RC_OK, 4},
        {"config 16384", Config(16384), vec_cfg, RC_IMAGE_SIZE, 0},
        {"config unsigned", std::vector<std::uint8_t>(100, 0x11), vec_cfg, RC_CFG_SIGNATURE, 0},
        {"config to its version", Config(0x2DC), vec_cfg, RC_OK, 1},
        {"config before its version", Config(0x2DB), vec_cfg, RC_IMAGE_SIZE, 0},
        {"code exact", Code(0x7000, 0x7000 - 8), vec_code, RC_OK, 7},
        {"code one short", Code(0x7000, 0x7000 - 7), vec_code, RC_IMAGE_SIZE, 0},
        {"code 0x7001", Code(0x7001, 100), vec_code, RC_OK, 8},
        {"code to its version", Code(0x6006, 100), vec_code, RC_OK, 7},
        {"code before its version", Code(0x6005, 100), vec_code, RC_IMAGE_SIZE, 0},
        {"code full", Code(49152, 49152 - 8), vec_code, RC_OK, 12},
        {"code with signature", Config(300), vec_code, RC_IMAGE_SIZE, 0},  // length 0xA5F0
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Only the slots start afresh; the buffer keeps the previous case's bytes, so the 0xFF
        // check below also proves that a shorter image leaves nothing of a longer one behind.
        slots = ImageSlots{buffer.data()};
        // An image that parses but fails its size or header check still records its kind and
        // leaves its bytes in the buffer. Only loaded, sectorCount and byteCount tell that it must
        // not be used.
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

// The forms stored images have: either line end, a prefix, either case, an indent, a blank line
// (0x00), a last line without its end.
TEST_F(VecLoaderTest, StoredFormsLoad) {
    std::vector<std::uint8_t> bytes = Config(0x300);
    // The first eight records are written by hand in mixed forms, so the generated part begins at
    // index 8. It must be taken before the push_back below, which stands for the final "11"
    // without a line end; otherwise that byte would be in the file twice.
    const std::string tail = Lines(std::vector<std::uint8_t>(bytes.begin() + 8, bytes.end()));
    const std::string text = "A5\r\nf0\n0x3c\r\n  0X7f \n\n\t11\n11\r\n11\n" + tail + "11";
    bytes[2] = 0x3C;
    bytes[3] = 0x7F;
    bytes[4] = 0x00;
    bytes.push_back(0x11);
    ASSERT_EQ(LoadVecImage(File(text), vec_cfg, slots), RC_OK);
    ASSERT_EQ(slots.byteCount, bytes.size());
    EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), buffer.begin()));
}

// What a failed download, a spreadsheet or a cut copy leaves under an image's name: each is
// refused whole, with its one cause and, for a record, its line and the record as it stands.
TEST_F(VecLoaderTest, AFileThatIsNoImageIsRefusedWithItsOneCause) {
    const std::string config = Lines(Config(0x300));
    // Each record is three characters, so half of this text is exactly 0x3800 whole records and
    // the cut case fails on its size, not on a split line.
    const std::string code = Lines(Code(0x7000, 0x7000 - 8));
    struct Case {
        const char* name;
        std::string text;
        std::int32_t kind;
        ResultCode result;
        const char* cause;
    };
    const std::vector<Case> cases = {
        {"an HTML error page", "<!DOCTYPE html>\n<html><body>404</body></html>\n", vec_code,
         RC_NOT_AN_IMAGE, "line 1 \"<!DOCTYPE html>\" is no byte: the line is longer"},
        {"an HTML page's short lines", "<html>\n<p>\n", vec_code, RC_NOT_AN_IMAGE,
         "line 1 \"<html>\" is no byte: it does not begin with a hexadecimal digit"},
        {"a file of letters", "hello\n", vec_code, RC_NOT_AN_IMAGE, "line 1 \"hello\" is no byte"},
        {"a CSV", "A5,F0\n", vec_cfg, RC_NOT_AN_IMAGE, "line 1 \"A5,F0\" is no byte: characters"},
        {"an INI file", "[panel]\nversion=1\n", vec_cfg, RC_NOT_AN_IMAGE, "line 1 \"[panel]\""},
        {"7F zz", "A5\nF0\n7F zz\n", vec_cfg, RC_NOT_AN_IMAGE,
         "line 3 \"7F zz\" is no byte: characters follow its hexadecimal digits"},
        {"1FF", "A5\nF0\n1FF\n", vec_cfg, RC_NOT_AN_IMAGE,
         "line 3 \"1FF\" is no byte: more than two hexadecimal digits"},
        {"-1", "A5\nF0\n-1\n", vec_cfg, RC_NOT_AN_IMAGE, "line 3 \"-1\" is no byte: it has a sign"},
        {"a record past 0xFF deep in an image", config + "100\n" + config, vec_cfg, RC_NOT_AN_IMAGE,
         "line 769 \"100\""},
        {"a control character in a record", "A5\nF0\n7F\x1B[2J\n", vec_cfg, RC_NOT_AN_IMAGE,
         "line 3 \"7F\\x1B[2J\" is no byte"},
        {"a configuration image cut short", Lines(Config(100)), vec_cfg, RC_IMAGE_SIZE,
         "it holds 0x64 bytes and ends before its version at 0x2DA"},
        {"a code image cut at its length field", code.substr(0, code.size() / 2), vec_code,
         RC_IMAGE_SIZE, "it holds 0x3800 bytes, fewer than the 0x7000 its length field says"},
        {"a code image that ends before its version", Lines(Code(0x5000, 0x5000 - 8)), vec_code,
         RC_IMAGE_SIZE, "it holds 0x5000 bytes and ends before its version at 0x6004"},
        {"a binary file", std::string("\xA5\xF0\x00\x01", 4), vec_cfg, RC_FILE,
         "it is not text: it holds a NUL byte"},
        {"a binary file without a NUL byte", "\xA5\xF0\x11\x12\n", vec_cfg, RC_NOT_AN_IMAGE,
         "line 1 \"\\xA5\\xF0\\x11\\x12\" is no byte"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        slots = ImageSlots{buffer.data()};
        std::string cause;
        EXPECT_EQ(LoadVecImage(File(c.text), c.kind, slots, &cause), c.result);
        EXPECT_EQ(slots.loaded, 0);
        EXPECT_NE(cause.find(c.cause), std::string::npos) << cause;
        // The cause begins with the file's path and stays on one line, even when the quoted record
        // holds control characters.
        EXPECT_EQ(cause.rfind((folder / "image.vec").string() + ": ", 0), 0u) << cause;
        EXPECT_EQ(cause.find('\n'), std::string::npos);
    }

    std::string cause;
    EXPECT_EQ(LoadVecImage(folder / "missing.vec", vec_cfg, slots, &cause), RC_FILE);
    EXPECT_NE(cause.find("cannot open " + (folder / "missing.vec").string()), std::string::npos)
        << cause;
    // Each system words a folder's refusal its own way; the line names it.
    EXPECT_EQ(LoadVecImage(folder, vec_cfg, slots, &cause), RC_FILE);
    EXPECT_NE(cause.find(folder.string()), std::string::npos) << cause;
}

TEST_F(VecLoaderTest, StopsAtTheRecordBeyondTheBufferAndKeepsTheEarlierResult) {
    slots.kind = vec_cfg;
    slots.sectorCount = 3;
    slots.byteCount = 9000;
    // One byte more than the largest code image that loads. Its length field asks for only 108
    // bytes, so nothing but the overflow can refuse it.
    std::vector<std::uint8_t> bytes = Code(49153, 100);
    EXPECT_EQ(LoadVecImage(File(Lines(bytes)), vec_code, slots), RC_IMAGE_SIZE);
    EXPECT_EQ(slots.loaded, 0);
    // Unlike a failed size or header check, an overflow stops the load before the new kind is
    // recorded, so the slots still describe the earlier configuration.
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

    // The file exists and opens, so the missing buffer is the only reason left to refuse.
    slots.buffer = nullptr;
    EXPECT_EQ(LoadVecImage(File("A5\nF0\n"), vec_cfg, slots), RC_NO_BUFFERS);
}

// A file whose reading fails part way (a medium gone, an I/O error) is not taken for a shorter
// image: the kernel's view of a process's memory is a regular file whose first read fails.
TEST_F(VecLoaderTest, AFileThatCannotBeReadIsSaidToBeUnreadable) {
    const fs::path unreadable = "/proc/self/mem";
    // On Linux this file opens, but reading at offset 0 fails because that address is not mapped.
    // Systems without /proc skip the test.
    if (!fs::is_regular_file(unreadable)) {
        GTEST_SKIP() << "no such file here";
    }
    std::string cause;
    EXPECT_EQ(LoadVecImage(unreadable, vec_code, slots, &cause), RC_FILE);
    EXPECT_NE(cause.find("it cannot be read: a read failed"), std::string::npos) << cause;
}

// What editors and copy tools make of an image file: a UTF-8 byte-order mark is no record, while
// UTF-16 text and a binary image renamed to .vec are no image files at all.
TEST_F(VecLoaderTest, AByteOrderMarkIsSkippedAndAFileWithANulByteIsNoImage) {
    const std::string config = Lines(Config(0x300));
    ASSERT_EQ(LoadVecImage(File("\xEF\xBB\xBF" + config), vec_cfg, slots), RC_OK);
    EXPECT_EQ(slots.byteCount, 0x300);
    EXPECT_EQ(buffer[0], 0xA5);
    EXPECT_EQ(buffer[1], 0xF0);

    // The code image's length field must not take the mark's bytes for its own.
    const std::vector<std::uint8_t> code = Code(0x7000, 0x7000 - 8);
    // Read as a length, the mark's EF BB would be 61371 and the image would be refused as too
    // short.
    ASSERT_EQ(LoadVecImage(File("\xEF\xBB\xBF" + Lines(code)), vec_code, slots), RC_OK);
    EXPECT_EQ(slots.byteCount, 0x7000);

    std::string utf16 = "\xFF\xFE";
    for (const char c : config) {
        utf16 += c;
        utf16 += '\0';
    }
    // The NUL sits at index 150, well inside a first line that is already too long for a record.
    // RC_FILE shows that the search for NUL bytes covers the file before any record is judged.
    std::string binary(200, '\x11');
    binary[0] = '\xA5';
    binary[1] = '\xF0';
    binary[150] = '\0';
    // The explicit length 3 keeps the NUL in the string; a plain literal would end before it. Only
    // one byte-order mark is skipped, and a second one makes the file no text, not a bad record.
    for (const auto& [name, text] :
         {std::pair{"UTF-16", utf16},
          {"binary", binary},
          {"NUL in the last line", config + std::string("A5\0", 3)},
          {"two byte-order marks", "\xEF\xBB\xBF\xEF\xBB\xBF" + config}}) {
        SCOPED_TRACE(name);
        slots = ImageSlots{buffer.data()};
        // Loaded and a zeroed buffer stand for an earlier image. Even a NUL in the very last line
        // must leave both as they are, so the whole file has to be examined before the buffer is
        // filled.
        slots.loaded = 1;
        std::fill(buffer.begin(), buffer.end(), 0x00);
        EXPECT_EQ(LoadVecImage(File(text), vec_cfg, slots), RC_FILE);
        EXPECT_EQ(slots.loaded, 1) << "nothing changes before the file is known to be text";
        EXPECT_EQ(buffer[0], 0x00);
    }
}

}  // namespace
