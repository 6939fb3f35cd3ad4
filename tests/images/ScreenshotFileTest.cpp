// Screenshot files: the TGA header, the first free number and the file written.
#include <gtest/gtest.h>

#include <filesystem>

#include "images/uImages.h"
#include "images/uScreenshotFile.h"
#include "support/TestSupport.h"

using namespace tarvel;

TEST(ScreenshotFile, HeaderIsUncompressedTrueColourWithDescriptor3AndLow16BitSizes) {
    const std::array<std::uint8_t, 18> expected = {0, 0, 2, 0,    0,    0,    0,    0,  0,
                                                   0, 0, 0, 0x20, 0x03, 0xE0, 0x01, 32, 3};
    EXPECT_EQ(ScreenshotHeader(800, 480), expected);
    // Only the low 16 bits of each size are kept.
    const auto big = ScreenshotHeader(0x12345, 0x10002);
    EXPECT_EQ(big[12], 0x45);
    EXPECT_EQ(big[13], 0x23);
    EXPECT_EQ(big[14], 0x02);
    EXPECT_EQ(big[15], 0x00);
}

TEST(ScreenshotFile, TheFirstFreeNumberFillsGapsAndTheFileHoldsHeaderAndPixels) {
    testsupport::TempDir dir;
    EXPECT_EQ(FirstFreeScreenshotName(dir.Path()), "screenshot0.tga");
    testsupport::WriteBytes(dir.File("screenshot0.tga"), {1});
    testsupport::WriteBytes(dir.File("screenshot2.tga"), {2});
    // A folder of the name is taken as well.
    std::filesystem::create_directory(dir.File("screenshot3.tga"));
    EXPECT_EQ(FirstFreeScreenshotName(dir.Path()), "screenshot1.tga");

    const std::vector<std::uint8_t> pixels = {10, 20, 30, 255, 40, 50, 60, 0};
    std::string name, error;
    ASSERT_TRUE(SaveScreenshot(dir.Path() + "/", 2, 1, pixels, name, error)) << error;
    EXPECT_EQ(name, "screenshot1.tga");
    const auto header = ScreenshotHeader(2, 1);
    std::vector<std::uint8_t> expected(header.begin(), header.end());
    expected.insert(expected.end(), pixels.begin(), pixels.end());
    EXPECT_EQ(testsupport::ReadBytes(dir.File("screenshot1.tga")), expected);
    // The files that were there are untouched; the next one goes beyond them.
    EXPECT_EQ(testsupport::ReadBytes(dir.File("screenshot0.tga")), std::vector<std::uint8_t>{1});
    ASSERT_TRUE(SaveScreenshot(dir.Path(), 2, 1, pixels, name, error));
    EXPECT_EQ(name, "screenshot4.tga");

    // Our own reader takes the file back: bottom-left origin, 32 bits with alpha.
    TImageData image;
    ASSERT_TRUE(DecodeTGA(testsupport::ReadBytes(dir.File("screenshot4.tga")), image));
    EXPECT_EQ(image.Width, 2);
    EXPECT_TRUE(image.HasAlpha);
    EXPECT_EQ(image.Pixels, (std::vector<std::uint8_t>{30, 20, 10, 255, 60, 50, 40, 0}));
}

TEST(ScreenshotFile, AFolderThatCannotTakeTheFileGivesTheSystemsMessage) {
    testsupport::TempDir dir;
    std::string name, error;
    EXPECT_FALSE(SaveScreenshot(dir.File("missing"), 1, 1, {0, 0, 0, 0}, name, error));
    EXPECT_EQ(name, "screenshot0.tga");
    EXPECT_EQ(error, "No such file or directory");
    // A "folder" that is a file: the first name, and the reason.
    testsupport::WriteBytes(dir.File("file"), {1});
    EXPECT_EQ(FirstFreeScreenshotName(dir.File("file")), "screenshot0.tga");
    EXPECT_FALSE(SaveScreenshot(dir.File("file"), 1, 1, {0, 0, 0, 0}, name, error));
    EXPECT_EQ(error, "Not a directory");
}
