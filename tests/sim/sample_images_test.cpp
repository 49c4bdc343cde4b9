// The image makers: the fields the tools and the TCON read sit where they look for them, and the
// same request always gives the same bytes (the build embeds them).
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <stdexcept>

#include "sim/panel.h"
#include "sim/sample_images.h"

namespace tcon_sim::testing {
namespace {

TEST(SampleImages, ConfigImageCarriesSignatureAndVersion) {
    const auto image = MakeConfigImage(kConfigImageSize, {0x03, 0x07});
    ASSERT_EQ(image.size(), kConfigImageSize);
    EXPECT_EQ(image[0], 0xA5);
    EXPECT_EQ(image[1], 0xF0);
    // Major version first, minor version in the byte after it.
    EXPECT_EQ(image[kConfigVersionOffset], 0x03);
    EXPECT_EQ(image[kConfigVersionOffset + 1], 0x07);
}

TEST(SampleImages, CodeImageCarriesLengthAndFirmwareVersion) {
    // The second size shows that the length field follows the request and is not a constant.
    for (const std::size_t size : {kCodeImageSize, std::size_t{0x6010}}) {
        const auto image = MakeCodeImage(size, 0x0135);
        ASSERT_EQ(image.size(), size);
        // Big-endian, and it leaves out eight bytes of the image: 0x6010 gives 0x6008, stored as
        // 0x60 0x08.
        EXPECT_EQ(std::size_t{image[0]} << 8 | image[1], size - 8);
        EXPECT_EQ(image[kFirmwareVersionOffset], 0x01);
        EXPECT_EQ(image[kFirmwareVersionOffset + 1], 0x35);
    }
}

TEST(SampleImages, SameRequestSameBytesAndVersionsChangeOnlyTheirFields) {
    EXPECT_EQ(MakeFactoryFlash(), MakeFactoryFlash());
    auto older = MakeCodeImage(kCodeImageSize, 0x0120);
    const auto newer = MakeCodeImage(kCodeImageSize, 0x0130);
    EXPECT_NE(older, newer);
    // Both versions share the high byte 0x01, so this one byte must account for the whole
    // difference. Content derived from the version elsewhere in the image would break the
    // comparison below.
    older[kFirmwareVersionOffset + 1] = 0x30;
    EXPECT_EQ(older, newer);
}

TEST(SampleImages, SizesThatCannotHoldTheFieldsAreRefused) {
    // One byte short: the major version would fit, the minor would not.
    EXPECT_THROW(MakeConfigImage(kConfigVersionOffset + 1, {1, 2}), std::invalid_argument);
    EXPECT_THROW(MakeCodeImage(kFirmwareVersionOffset + 1, 0x0120), std::invalid_argument);
    // 0x10009 less 8 is 0x10001, which no longer fits the 16-bit length field.
    EXPECT_THROW(MakeCodeImage(0x10009, 0x0120), std::invalid_argument);
}

TEST(SampleImages, FactoryFlashHoldsBothImagesWhereTheTconReadsItsVersions) {
    const auto flash = MakeFactoryFlash();
    // Fatal, because the three-iterator std::equal calls below do not check where flash ends.
    ASSERT_EQ(flash.size(), kFactoryFlashSize);
    const auto config = MakeConfigImage(kConfigImageSize, kFactoryConfigVersion);
    const auto code = MakeCodeImage(kCodeImageSize, kFactoryFirmwareVersion);
    EXPECT_TRUE(std::equal(config.begin(), config.end(), flash.begin() + kConfigImageAddress));
    EXPECT_TRUE(std::equal(code.begin(), code.end(), flash.begin() + kCodeImageAddress));
    // Literal values at absolute flash addresses, so a change to the factory version constants or
    // to the image layout shows up here.
    EXPECT_EQ(flash[kFlashFirmwareVersion], 0x01);
    EXPECT_EQ(flash[kFlashFirmwareVersion + 1], 0x20);
    EXPECT_EQ(flash[kFlashConfigVersion], 0x01);
    EXPECT_EQ(flash[kFlashConfigVersion + 1], 0x02);
}

}  // namespace
}  // namespace tcon_sim::testing
