// The PNG decoder (libpng) on files written byte by byte: every colour type and depth a texture may use,
// pixel for pixel, and damaged or hostile files refused.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "images/uImages.h"
#include "support/ImageTestFiles.h"
#include "support/TestSupport.h"

using namespace tarvel;
using namespace testsupport;

namespace {

using Bytes = std::vector<std::uint8_t>;

struct PNGCase {
    const char* What;
    Bytes File;
    std::int32_t W, H;
    bool Alpha;
    Bytes Pixels; // RGBA, the lowest row first
};

std::vector<PNGCase> PNGCases() {
    const Bytes palette = {10, 20, 30, 40, 50, 60, 70, 80, 90};
    PNGSpec interlaced = PNGSpecOf(2, 2, 8, 2, {});
    interlaced.Interlace = 1;
    // Adam7 of 2 x 2: pass 1 holds (0, 0), pass 6 (1, 0), pass 7 the lower row.
    interlaced.Stream = {0, 1, 2, 3, 0, 4, 5, 6, 0, 7, 8, 9, 10, 11, 12};
    return {
        {"RGB, rows turned bottom-up",
         MakePNG(PNGSpecOf(2, 2, 8, 2, {255, 0, 0, 0, 255, 0, 0, 0, 255, 9, 9, 9})),
         2,
         2,
         false,
         {0, 0, 255, 255, 9, 9, 9, 255, 255, 0, 0, 255, 0, 255, 0, 255}},
        {"RGBA keeps its alpha",
         MakePNG(PNGSpecOf(2, 1, 8, 6, {1, 2, 3, 4, 5, 6, 7, 0})),
         2,
         1,
         true,
         {1, 2, 3, 4, 5, 6, 7, 0}},
        {"palette, 4 bits per index",
         MakePNG(PNGSpecOf(3, 1, 4, 3, {0x01, 0x20}, palette)),
         3,
         1,
         false,
         {10, 20, 30, 255, 40, 50, 60, 255, 70, 80, 90, 255}},
        {"palette with tRNS: entries beyond its list stay opaque",
         MakePNG(PNGSpecOf(3, 1, 4, 3, {0x01, 0x20}, palette, {0, 128})),
         3,
         1,
         true,
         {10, 20, 30, 0, 40, 50, 60, 128, 70, 80, 90, 255}},
        {"grey, 8 bits",
         MakePNG(PNGSpecOf(2, 1, 8, 0, {0, 200})),
         2,
         1,
         false,
         {0, 0, 0, 255, 200, 200, 200, 255}},
        {"grey, 16 bits: the high byte",
         MakePNG(PNGSpecOf(2, 1, 16, 0, {0x12, 0x34, 0xAB, 0xCD})),
         2,
         1,
         false,
         {0x12, 0x12, 0x12, 255, 0xAB, 0xAB, 0xAB, 255}},
        {"grey and alpha", MakePNG(PNGSpecOf(1, 1, 8, 4, {77, 33})), 1, 1, true, {77, 77, 77, 33}},
        {"grey, 1 bit, tRNS on white",
         MakePNG(PNGSpecOf(3, 1, 1, 0, {0xA0}, {}, {0, 1})),
         3,
         1,
         true,
         {255, 255, 255, 0, 0, 0, 0, 255, 255, 255, 255, 0}},
        {"RGB, 16 bits: the high bytes",
         MakePNG(PNGSpecOf(1, 1, 16, 2, {0x10, 0xFF, 0x20, 0x01, 0xFE, 0x80})),
         1,
         1,
         false,
         {0x10, 0x20, 0xFE, 255}},
        {"RGB with a tRNS colour key",
         MakePNG(PNGSpecOf(2, 1, 8, 2, {1, 2, 3, 4, 5, 6}, {}, {0, 4, 0, 5, 0, 6})),
         2,
         1,
         true,
         {1, 2, 3, 255, 4, 5, 6, 0}},
        {"RGBA, 16 bits",
         MakePNG(PNGSpecOf(1, 1, 16, 6, {0xAA, 1, 0xBB, 2, 0xCC, 3, 0x7F, 0xFF})),
         1,
         1,
         true,
         {0xAA, 0xBB, 0xCC, 0x7F}},
        {"interlaced",
         MakePNG(interlaced),
         2,
         2,
         false,
         {7, 8, 9, 255, 10, 11, 12, 255, 1, 2, 3, 255, 4, 5, 6, 255}},
    };
}

TEST(PNG, DecodesEveryLayoutPixelExact) {
    for (const PNGCase& c : PNGCases()) {
        SCOPED_TRACE(c.What);
        TImageData im;
        ASSERT_TRUE(DecodePNG(c.File, im));
        EXPECT_EQ(im.Width, c.W);
        EXPECT_EQ(im.Height, c.H);
        EXPECT_EQ(im.HasAlpha, c.Alpha);
        EXPECT_EQ(im.Pixels, c.Pixels);
        std::int32_t w = 0, h = 0;
        EXPECT_TRUE(PNGSize(c.File, w, h));
        EXPECT_EQ(w, c.W);
        EXPECT_EQ(h, c.H);
    }
}

TEST(PNG, FilesByExtension) {
    TempDir dir;
    const Bytes file = MakePNG(PNGSpecOf(1, 2, 8, 2, {1, 2, 3, 4, 5, 6}));
    WriteBytes(dir.File("a.PNG"), file);
    EXPECT_EQ(ImageKindOfExtension(".Png"), TImageKind::PNG);
    TImageData im;
    ASSERT_TRUE(DecodeImageFile(dir.File("a.PNG"), im));
    EXPECT_EQ(im.Pixels, (Bytes{4, 5, 6, 255, 1, 2, 3, 255}));
    std::string ext;
    std::int32_t w = 0, h = 0;
    ASSERT_TRUE(ImageFileSize(dir.File("a.PNG"), ext, w, h));
    EXPECT_EQ(ext, ".PNG");
    EXPECT_EQ(w, 1);
    EXPECT_EQ(h, 2);
    // A PNG under another extension is read by that extension's decoder, and refused.
    WriteBytes(dir.File("b.tga"), file);
    EXPECT_FALSE(DecodeImageFile(dir.File("b.tga"), im));
}

// A file of a header chunk and an IDAT chunk of the given bytes (uncompressed, not a zlib stream).
Bytes WithRawIDAT(std::uint32_t w, std::uint32_t h, std::uint8_t depth, std::uint8_t type,
                  const Bytes& idat) {
    Bytes out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    for (const Bytes& chunk :
         {PNGChunk("IHDR", PNGHeaderData(w, h, depth, type)), PNGChunk("IDAT", idat), PNGChunk("IEND", {})})
        out.insert(out.end(), chunk.begin(), chunk.end());
    return out;
}

TEST(PNG, RefusesDamagedAndHostileFiles) {
    const Bytes good = MakePNG(PNGSpecOf(2, 2, 8, 2, {255, 0, 0, 0, 255, 0, 0, 0, 255, 9, 9, 9}));
    Bytes badCrc = good;
    badCrc[8 + 8 + 4] ^= 1; // a byte of IHDR's data
    Bytes cutInData = good;
    cutInData.resize(good.size() - 20);
    Bytes noEnd = good;
    noEnd.resize(good.size() - 12);
    // 20000 x 20000 pixels is beyond MaxImagePixels; 8000 x 8000 within it, but not in a file of 70 bytes.
    const Bytes huge = MakePNG(PNGSpecOf(20000, 20000, 8, 6, {}));
    const Bytes tooBigForFile = WithRawIDAT(8000, 8000, 8, 6, {0x78, 0x9C, 0x03, 0x00});
    const std::vector<std::pair<const char*, Bytes>> cases = {
        {"empty", {}},
        {"signature only", Bytes(good.begin(), good.begin() + 8)},
        {"not a PNG signature", Bytes{0x89, 'P', 'N', 'X', '\r', '\n', 0x1A, '\n', 0, 0, 0, 0}},
        {"cut inside the header", Bytes(good.begin(), good.begin() + 20)},
        {"header CRC wrong", badCrc},
        {"cut inside the image data", cutInData},
        {"no end chunk", noEnd},
        {"zero width", MakePNG(PNGSpecOf(0, 1, 8, 2, {}))},
        {"beyond MaxImagePixels", huge},
        {"more pixels than the file can hold", tooBigForFile},
        {"image data not a zlib stream", WithRawIDAT(1, 1, 8, 2, {0, 1, 2, 3})},
        {"palette picture without a palette", MakePNG(PNGSpecOf(1, 1, 8, 3, {0}))},
        {"16-bit palette", MakePNG(PNGSpecOf(1, 1, 16, 3, {0, 0}, {1, 2, 3}))},
        {"too few rows", MakePNG(PNGSpecOf(1, 3, 8, 2, {1, 2, 3}))},
    };
    for (const auto& [what, file] : cases) {
        SCOPED_TRACE(what);
        TImageData im;
        im.Width = 5; // emptied on failure
        EXPECT_FALSE(DecodePNG(file, im));
        EXPECT_TRUE(im.Pixels.empty());
        EXPECT_EQ(im.Width, 0);
    }
    std::int32_t w = 0, h = 0;
    EXPECT_FALSE(PNGSize(huge, w, h));
    EXPECT_FALSE(PNGSize(tooBigForFile, w, h));
    EXPECT_FALSE(PNGSize(Bytes(good.begin(), good.begin() + 20), w, h));
}

// Damaged copies of the seed files (bytes overwritten, files cut short) are decoded or refused, never read
// past their ends; the sanitizer build checks the reads. A picture decoded has the size the header gives.
TEST(PNG, DamagedCopiesFailCleanly) {
    std::uint32_t seed = 777;
    auto next = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return seed >> 8;
    };
    for (const auto& [name, good] : PNGSeedFiles()) {
        SCOPED_TRACE(name);
        for (int round = 0; round < 200; ++round) {
            Bytes bad = good;
            const int changes = 1 + static_cast<int>(next() % 3);
            for (int c = 0; c < changes; ++c)
                bad[next() % bad.size()] = static_cast<std::uint8_t>(next());
            if (round % 4 == 0) bad.resize(next() % bad.size());
            TImageData im;
            if (DecodePNG(bad, im)) {
                EXPECT_EQ(im.Pixels.size(),
                          static_cast<std::size_t>(im.Width) * static_cast<std::size_t>(im.Height) * 4);
                std::int32_t w = 0, h = 0;
                EXPECT_TRUE(PNGSize(bad, w, h));
                EXPECT_EQ(w, im.Width);
                EXPECT_EQ(h, im.Height);
            }
        }
    }
}

} // namespace
