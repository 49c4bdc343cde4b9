/*
 * Compares built program files with the values the sources expect of them. Each ProgramFileTest
 * case opens one program afresh through ProgramFile and holds its resources, version or exports
 * against the ExpectedProgram parameter. CarriedImageTest uses a smaller parameter: it compares
 * one REWORK resource with an image file byte for byte, or demands that the resource be absent.
 * ASSERT checks come before code that dereferences or indexes what they test; the EXPECT checks
 * let a case go on and report further differences.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cwctype>
#include <set>

#include "tests/windows/dialog_resource.h"
#include "tests/windows/expected_programs.h"
#include "tests/windows/program_file.h"

namespace {

// Every resource of ours sits in the Korean section and in no other: a second language of the same
// resource would leave the choice between them to the loader.
constexpr std::uint16_t kKorean = 0x0412;
// 1200 is 0x04B0, the second half of the string block name "041204b0" queried below; the first
// half is kKorean.
constexpr std::uint16_t kUnicode = 1200;

// Applied only to the class read from the resource, as ClassOf already answers in lower case.
std::wstring Folded(std::wstring text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](wchar_t c) { return static_cast<wchar_t>(std::towlower(c)); });
    return text;
}

// windres writes a control's class as an upper-case name and rc as the predefined class's
// number; the window manager matches either without regard to case.
std::wstring ClassOf(ControlKind kind) {
    // There is no default, so compilers that check enum switches can warn when a new kind is not
    // handled here.
    switch (kind) {
        case ControlKind::kButton:
            return L"button";
        case ControlKind::kStatic:
            return L"static";
        case ControlKind::kProgress:
            return L"msctls_progress32";
    }
    return L"";
}

// Styles are compared as text so that a failure shows their bits in hexadecimal. The buffer holds
// "0x", eight digits and the terminator: 11 characters.
std::string Hex(std::uint32_t value) {
    char text[11];
    std::snprintf(text, sizeof text, "0x%08X", static_cast<unsigned>(value));
    return text;
}

std::wstring Dotted(const std::array<std::uint16_t, 4>& version) {
    return std::to_wstring(version[0]) + L"." + std::to_wstring(version[1]) + L"." +
           std::to_wstring(version[2]) + L"." + std::to_wstring(version[3]);
}

class ProgramFileTest : public testing::TestWithParam<ExpectedProgram> {
  protected:
    // Must stay above program, whose initialiser reads expected.fileName.
    const ExpectedProgram& expected = GetParam();
    ProgramFile program{BesideThisProgram(expected.fileName)};
};

TEST_P(ProgramFileTest, HoldsEachResourceInKoreanAlone) {
    // Version and manifest use number 1 in both programs; the dialog and icon numbers come from
    // the expectation.
    const std::vector<std::pair<const wchar_t*, int>> resources = {
        {kRtDialog, expected.dialog->id},
        {kRtGroupIcon, expected.iconId},
        {kRtVersion, 1},
        {kRtManifest, 1},
    };
    for (const auto& [type, id] : resources) {
        SCOPED_TRACE(testing::Message() << type << " " << id);
        // Comparing the whole list catches a missing resource, a wrong language and an additional
        // one alike.
        EXPECT_EQ(program.Languages(type, id), std::vector<std::uint16_t>{kKorean});
    }
}

TEST_P(ProgramFileTest, DialogIsTheTemplateTheWindowIsBuiltFrom) {
    const auto bytes = program.Bytes(kRtDialog, expected.dialog->id, kKorean);
    ASSERT_TRUE(bytes.has_value());
    const DialogResource dialog = ParseDialogResource(*bytes);
    const DialogTemplate& code = *expected.dialog;

    EXPECT_EQ(Hex(dialog.style), Hex(code.style));
    EXPECT_EQ(Hex(dialog.exStyle), Hex(code.exStyle));
    EXPECT_EQ(dialog.width, code.width);
    EXPECT_EQ(dialog.height, code.height);
    EXPECT_EQ(dialog.caption, code.caption);
    EXPECT_EQ(dialog.menu, L"");
    EXPECT_EQ(dialog.typeface, L"MS Shell Dlg");
    EXPECT_EQ(dialog.pointSize, expected.fontPointSize);
    // The loop indexes both lists with the same i, so the counts must agree first. Controls are
    // compared in pairs, which makes their order part of the check.
    ASSERT_EQ(dialog.items.size(), code.controls.size());
    for (std::size_t i = 0; i < code.controls.size(); ++i) {
        const DialogResourceItem& item = dialog.items[i];
        const DialogControl& control = code.controls[i];
        SCOPED_TRACE(testing::Message() << "control " << control.id);
        EXPECT_EQ(item.id, static_cast<std::uint32_t>(control.id));
        EXPECT_EQ(Folded(item.windowClass), ClassOf(control.kind));
        EXPECT_EQ(item.text, control.text);
        EXPECT_EQ(item.x, control.x);
        EXPECT_EQ(item.y, control.y);
        EXPECT_EQ(item.width, control.width);
        EXPECT_EQ(item.height, control.height);
        EXPECT_EQ(Hex(item.style), Hex(control.style));
        // No control may have an extended style.
        EXPECT_EQ(Hex(item.exStyle), Hex(0));
    }
}

// A group icon names its images by the RT_ICON resources that hold them; a broken .ico shows
// as a missing size or an image that is not where the group says.
TEST_P(ProgramFileTest, IconHoldsSixteenThirtyTwoAndFortyEightPixelImages) {
    const auto group = program.Bytes(kRtGroupIcon, expected.iconId, kKorean);
    ASSERT_TRUE(group.has_value());
    // The header takes 6 bytes, with the image count at offset 4; word(4) must not run before this
    // check.
    ASSERT_GE(group->size(), 6u);
    // Joins two bytes, low one first: 0x34 followed by 0x12 gives 0x1234. It does no bounds check,
    // so callers must have checked the size.
    const auto word = [&](std::size_t at) { return (*group)[at] | ((*group)[at + 1] << 8); };
    const std::size_t count = static_cast<std::size_t>(word(4));
    constexpr std::size_t kEntrySize = 14;
    // Three images make 6 + 3 * 14 = 48 bytes. The exact match also keeps each entry's offsets in
    // the loop inside the group.
    ASSERT_EQ(group->size(), 6 + count * kEntrySize);

    std::set<int> sizes;
    for (std::size_t i = 0; i < count; ++i) {
        const std::size_t entry = 6 + i * kEntrySize;
        // The width is a single byte, so 256 does not fit and is stored as 0.
        const int width = (*group)[entry] == 0 ? 256 : (*group)[entry];
        // A 32-bit size in two words, low one first: 0x1000 and 0x0001 give 0x11000.
        const std::size_t imageSize = static_cast<std::size_t>(word(entry + 8)) |
                                      (static_cast<std::size_t>(word(entry + 10)) << 16);
        const int imageId = word(entry + 12);
        SCOPED_TRACE(testing::Message() << "image " << imageId);
        // A set lets several images share a width, as with different colour depths, while any
        // width besides the three still fails.
        sizes.insert(width);
        const auto image = program.Bytes(kRtIcon, imageId, kKorean);
        ASSERT_TRUE(image.has_value());
        EXPECT_EQ(image->size(), imageSize);
    }
    EXPECT_EQ(sizes, (std::set<int>{16, 32, 48}));
}

TEST_P(ProgramFileTest, VersionNamesTheProgramInKorean) {
    const VersionInfo version = program.Version();
    EXPECT_EQ(version.fileVersion, expected.version);
    EXPECT_EQ(version.productVersion, expected.version);
    EXPECT_EQ(version.translations,
              (std::vector<std::pair<std::uint16_t, std::uint16_t>>{{kKorean, kUnicode}}));

    // These strings are stored apart from the numeric versions checked above, so either could be
    // out of date without the other.
    const std::vector<std::pair<std::wstring, std::wstring>> strings = {
        {L"FileVersion", Dotted(expected.version)}, {L"ProductVersion", Dotted(expected.version)},
        {L"ProductName", expected.productName},     {L"FileDescription", expected.description},
        {L"OriginalFilename", expected.fileName},
    };
    for (const auto& [name, value] : strings) {
        SCOPED_TRACE(testing::Message() << name);
        // A missing string comes back as nullopt, which differs from any value and fails the
        // comparison instead of throwing.
        EXPECT_EQ(program.VersionString(L"041204b0", name), value);
    }
}

// The linker may bring a manifest of its own; the program must end up with exactly ours.
TEST_P(ProgramFileTest, ManifestIsOursAlone) {
    // A second manifest under another number shows up here, and one under the same number in
    // another language shows up in the next check.
    EXPECT_EQ(program.Names(kRtManifest), std::vector<std::wstring>{L"#1"});
    EXPECT_EQ(program.Languages(kRtManifest, 1), std::vector<std::uint16_t>{kKorean});
    const auto bytes = program.Bytes(kRtManifest, 1, kKorean);
    ASSERT_TRUE(bytes.has_value());
    const std::string manifest(bytes->begin(), bytes->end());
    // Each part is searched for separately, so their order in the manifest is free, but quotes and
    // spelling must match exactly.
    for (const char* part : {"level=\"requireAdministrator\"", "uiAccess=\"false\"",
                             "name=\"Microsoft.Windows.Common-Controls\"", "version=\"6.0.0.0\"",
                             "publicKeyToken=\"6595b64144ccf1df\"", ">true</dpiAware>",
                             ">PerMonitorV2</dpiAwareness>"}) {
        EXPECT_NE(manifest.find(part), std::string::npos) << part;
    }
}

TEST_P(ProgramFileTest, ExportsExactlyItsPlainNamedFunctions) {
    const ExportTable exports = program.Exports();
    std::vector<std::string> names = exports.names;
    // The expected list is sorted, so the order in the file's own name table does not matter.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, expected.exports);
    // No function that only a number reaches.
    EXPECT_EQ(exports.functionCount, expected.exports.size());
}

// The last argument names each case after its program instead of a bare index; GoogleTest requires
// these names to be unique.
INSTANTIATE_TEST_SUITE_P(Programs, ProgramFileTest,
                         testing::Values(ExpectedZelvo(), ExpectedTavik()),
                         [](const auto& info) { return info.param.name; });

// One row per program and REWORK resource number; image is a path written at build time, hence the
// NativePath call in the test.
struct CarriedImage {
    const char* name;
    const wchar_t* program;
    int id;
    const char* image;  // nullptr: the program must not carry it
};

// GoogleTest finds this by argument type, so it must stay in the same namespace as CarriedImage.
void PrintTo(const CarriedImage& carried, std::ostream* out) {
    *out << carried.name;
}

class CarriedImageTest : public testing::TestWithParam<CarriedImage> {};

TEST_P(CarriedImageTest, IsTheImageFileUnchangedOrAbsent) {
    const CarriedImage& carried = GetParam();
    const ProgramFile program(BesideThisProgram(carried.program));
    // Languages is asked rather than Bytes, so a copy in any language counts as present.
    if (carried.image == nullptr) {
        EXPECT_TRUE(program.Languages(L"REWORK", carried.id).empty());
        return;
    }
    EXPECT_EQ(program.Languages(L"REWORK", carried.id), std::vector<std::uint16_t>{kKorean});
    const auto bytes = program.Bytes(L"REWORK", carried.id, kKorean);
    ASSERT_TRUE(bytes.has_value());
    const std::vector<std::uint8_t> image = ReadWholeFile(NativePath(carried.image));
    EXPECT_EQ(bytes->size(), image.size());
    // Compared as a plain bool so that a mismatch does not print both images; the size check above
    // already shows the two lengths.
    EXPECT_TRUE(*bytes == image) << "the carried bytes differ from " << carried.image;
}

// Both programs must carry 168, but only the first carries 169: the last row's nullptr demands its
// absence from the other.
INSTANTIATE_TEST_SUITE_P(
    Rework, CarriedImageTest,
    testing::Values(CarriedImage{"TavikConfiguration", TAVIK_FILE_NAME, 168, TAVIK_CONFIG_IMAGE},
                    CarriedImage{"TavikCode", TAVIK_FILE_NAME, 169, TAVIK_CODE_IMAGE},
                    CarriedImage{"WithoutCodeImageConfiguration",
                                 TAVIK_WITHOUT_CODE_IMAGE_FILE_NAME, 168, TAVIK_CONFIG_IMAGE},
                    CarriedImage{"WithoutCodeImageCode", TAVIK_WITHOUT_CODE_IMAGE_FILE_NAME, 169,
                                 nullptr}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
