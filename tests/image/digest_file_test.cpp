/*
 * Checks the reading, enforcing and writing of digest files against one eight-byte content whose
 * digest the fixture computes once. Each test writes small files into a scratch folder that is
 * removed afterwards. The first test feeds ReadDigestFile single texts and looks at the state it
 * reports, the second lets CheckDigest weigh such a file against a digest given directly, and the
 * third sends the text from DigestFileText back through ReadDigestFile.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "image/digest_file.h"
#include "sim_panel_file.h"

namespace {

namespace fs = std::filesystem;
using image::DigestFile;

class DigestFileTest : public ::testing::Test {
  protected:
    void SetUp() override { folder = testsupport::MakeScratchFolder("digest"); }
    void TearDown() override { fs::remove_all(folder); }

    // Replaces a file of the same name, which lets a loop reuse one name for its cases. The
    // temporary stream closes at the end of its statement, so the text is on disk before the path
    // is returned.
    fs::path Write(const std::string& name, const std::string& text) const {
        std::ofstream(folder / name, std::ios::binary | std::ios::trunc) << text;
        return folder / name;
    }

    fs::path folder;
    // Must stay declared before hex, whose initialiser hashes it: members are initialised in the
    // order of their declaration.
    const std::vector<std::uint8_t> bytes = {'A', '5', '\r', '\n', 'F', '0', '\r', '\n'};
    const std::string hex = image::DigestHex(image::Sha256Of(bytes));
};

// What sha256sum writes, with and without its binary mark, and what is not that form.
TEST_F(DigestFileTest, ReadsTheFormSha256sumWritesAndNothingElse) {
    const std::string upper = [&] {
        std::string text = hex;
        for (char& c : text) {
            // The cast to unsigned char keeps a negative char from reaching toupper, where it
            // would be undefined; digits come back unchanged.
            c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        }
        return text;
    }();
    struct Case {
        const char* name;
        std::string text;
        DigestFile::State state;
    };
    // The unusable digests differ from a good one in one respect each: 63 digits instead of 64, or
    // 64 characters with a z in front.
    const std::vector<Case> cases = {
        {"two spaces", hex + "  code.vec\n", DigestFile::State::kRead},
        {"binary mark", hex + " *code.vec\n", DigestFile::State::kRead},
        {"upper case, CR LF, no name's folder", upper + "  code.vec\r\n", DigestFile::State::kRead},
        {"no line end", hex + "  code.vec", DigestFile::State::kRead},
        {"a comment first", "# made by hand\n" + hex + "  code.vec\n", DigestFile::State::kRead},
        {"an escaped name", "\\" + hex + "  code\\nname.vec\n", DigestFile::State::kRead},
        {"one space", hex + " code.vec\n", DigestFile::State::kUnusable},
        {"no name", hex + "  \n", DigestFile::State::kUnusable},
        {"a digest cut short", hex.substr(0, 63) + "  code.vec\n", DigestFile::State::kUnusable},
        {"not hexadecimal", "z" + hex.substr(1) + "  code.vec\n", DigestFile::State::kUnusable},
        {"two digests", hex + "  code.vec\n" + hex + "  cfg.vec\n", DigestFile::State::kUnusable},
        {"empty", "", DigestFile::State::kUnusable},
        {"an HTML page", "<html>404</html>\n", DigestFile::State::kUnusable},
        {"MD5", "d41d8cd98f00b204e9800998ecf8427e  code.vec\n", DigestFile::State::kUnusable},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const DigestFile read = image::ReadDigestFile(Write("code.vec.sha256", c.text));
        EXPECT_EQ(read.state, c.state) << read.problem;
        if (c.state == DigestFile::State::kRead) {
            // DigestHex writes lower case, so the upper case entry also has to come back equal to
            // hex.
            EXPECT_EQ(image::DigestHex(read.digest), hex);
        } else {
            EXPECT_FALSE(read.problem.empty());
        }
    }
    // A missing file is told apart from one that exists but can't be read as a digest, for which a
    // folder of that name stands in.
    EXPECT_EQ(image::ReadDigestFile(folder / "missing.sha256").state, DigestFile::State::kAbsent);
    fs::create_directory(folder / "folder.sha256");
    EXPECT_EQ(image::ReadDigestFile(folder / "folder.sha256").state, DigestFile::State::kUnusable);
}

// A damaged copy, a digest of another file, an unreadable digest file and a malformed digest on
// the command line are refused with both digests named; a match, or no digest at all, goes on.
TEST_F(DigestFileTest, TheFileMustMatchItsDigest) {
    const fs::path file = Write("code.vec", std::string(bytes.begin(), bytes.end()));
    std::vector<std::uint8_t> flipped = bytes;
    // Turns the F (0x46) into a G (0x47); a single changed bit gives a wholly different digest.
    flipped[4] ^= 0x01;
    const std::string other = image::DigestHex(image::Sha256Of(flipped));
    struct Case {
        const char* name;
        std::optional<std::string> digestFile;
        std::optional<std::string> given;
        ResultCode result;
        std::string said;
    };
    // A digest given directly wins over the file: with a wrong digest file and a matching given
    // one the result is still RC_OK. The text in said is only looked for when the result is a
    // refusal.
    const std::vector<Case> cases = {
        {"no digest", std::nullopt, std::nullopt, RC_OK, ""},
        {"its digest", hex + "  code.vec\n", std::nullopt, RC_OK, ""},
        {"another file's digest", other + "  code.vec\n", std::nullopt, RC_DIGEST,
         "says " + other + ", the file's SHA-256 is " + hex},
        {"an unreadable digest file", "garbage\n", std::nullopt, RC_DIGEST,
         "not one line in the form sha256sum writes"},
        {"given, matching, over a wrong file", other + "  code.vec\n", hex, RC_OK, ""},
        {"given, not matching", std::nullopt, other, RC_DIGEST, "--sha256 says " + other},
        {"given, not a digest", std::nullopt, "1234", RC_DIGEST, "is not 64 hexadecimal digits"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears what the case before left behind, or a case without a digest file would be judged
        // by an old one. Removing a file that isn't there is no error.
        fs::remove(folder / "code.vec.sha256");
        if (c.digestFile) {
            Write("code.vec.sha256", *c.digestFile);
        }
        std::string cause;
        EXPECT_EQ(image::CheckDigest(bytes, file, c.given, cause), c.result);
        if (c.result != RC_OK) {
            EXPECT_NE(cause.find(c.said), std::string::npos) << cause;
        }
    }
}

// A copy of the flash says where it was read from, on a line sha256sum passes over.
TEST_F(DigestFileTest, ACopyRecordsWhereItCameFrom) {
    const std::string text = image::DigestFileText(image::Sha256Of(bytes), folder / "before.bin",
                                                   image::FlashOrigin{0x4000, 0x8000});
    // The end address is inclusive: 0x4000 + 0x8000 - 1 = 0xBFFF. Only the file's name follows the
    // digest, without its folder.
    EXPECT_EQ(text, "# the flash from 0x004000 to 0x00BFFF\n" + hex + "  before.bin\n");
    const DigestFile read = image::ReadDigestFile(Write("before.bin.sha256", text));
    ASSERT_EQ(read.state, DigestFile::State::kRead);
    // Asserted, not merely expected, because the next lines dereference the optional.
    ASSERT_TRUE(read.origin.has_value());
    EXPECT_EQ(read.origin->from, 0x4000u);
    EXPECT_EQ(read.origin->length, 0x8000u);

    // Without the comment line the digest still reads, but no origin is made up for it.
    EXPECT_FALSE(image::ReadDigestFile(Write("plain.sha256", hex + "  plain.bin\n")).origin);
}

}  // namespace
