// The PCX decoder (ours) on files written byte by byte: paletted and 24-bit pictures pixel for pixel, the
// scan-line padding, runs, and every damaged or hostile layout refused.
#include <gtest/gtest.h>

#include "images/uImages.h"
#include "support/ImageTestFiles.h"
#include "support/TestSupport.h"

using namespace tarvel;
using namespace testsupport;

namespace {

using Bytes = std::vector<std::uint8_t>;

// Palette entry i is (i, 255 - i, 3 * i mod 256).
Bytes Palette() {
    Bytes p;
    for (int i = 0; i < 256; ++i)
        for (int v : {i, 255 - i, 3 * i % 256})
            p.push_back(static_cast<std::uint8_t>(v));
    return p;
}

Bytes Entry(int i) {
    return {static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(255 - i),
            static_cast<std::uint8_t>(3 * i % 256), 255};
}

Bytes Cat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

PCXSpec Paletted(std::uint16_t w, std::uint16_t h, std::uint16_t bytesPerLine, Bytes lines) {
    PCXSpec s;
    s.XMax = static_cast<std::uint16_t>(w - 1);
    s.YMax = static_cast<std::uint16_t>(h - 1);
    s.Planes = 1;
    s.BytesPerLine = bytesPerLine;
    s.Lines = std::move(lines);
    s.Palette = Palette();
    return s;
}

PCXSpec TrueColour(std::uint16_t w, std::uint16_t h, std::uint16_t bytesPerLine, Bytes lines) {
    PCXSpec s = Paletted(w, h, bytesPerLine, std::move(lines));
    s.Planes = 3;
    s.Palette.clear();
    return s;
}

struct PCXCase {
    const char* What;
    Bytes File;
    std::int32_t W, H;
    Bytes Pixels; // RGBA, the lowest row first
};

std::vector<PCXCase> PCXCases() {
    PCXSpec shifted = Paletted(2, 1, 2, {7, 8});
    shifted.XMin = 10;
    shifted.XMax = 11;
    shifted.YMin = 3;
    shifted.YMax = 3;
    // Literal bytes, a run of 0xC1 as a run of one, a run of nothing, a run across the scan lines.
    PCXSpec coded = Paletted(3, 2, 4, {});
    coded.Body = {0x05, 0xC1, 0xC1, 0xC0, 0x09, 0x06, 0xC5, 0x02};
    return {
        {"paletted, odd width padded to an even line, rows turned bottom-up",
         MakePCX(Paletted(3, 2, 4, {0, 1, 2, 99, 200, 200, 255, 0})), 3, 2,
         Cat({Entry(200), Entry(200), Entry(255), Entry(0), Entry(1), Entry(2)})},
        {"24-bit, three planes per line",
         MakePCX(TrueColour(2, 2, 2, {10, 11, 20, 21, 30, 31, 40, 41, 50, 51, 60, 61})),
         2,
         2,
         {40, 50, 60, 255, 41, 51, 61, 255, 10, 20, 30, 255, 11, 21, 31, 255}},
        {"24-bit with padding after each plane",
         MakePCX(TrueColour(1, 1, 2, {1, 0xEE, 2, 0xEE, 3, 0xEE})),
         1,
         1,
         {1, 2, 3, 255}},
        {"xmin and ymin not 0", MakePCX(shifted), 2, 1, Cat({Entry(7), Entry(8)})},
        {"literal, single, empty and line-crossing runs", MakePCX(coded), 3, 2,
         Cat({Entry(2), Entry(2), Entry(2), Entry(5), Entry(0xC1), Entry(6)})},
        {"a long run", MakePCX(Paletted(100, 1, 100, Bytes(100, 0xC7))), 100, 1,
         [] {
             Bytes b;
             for (int i = 0; i < 100; ++i)
                 b = Cat({b, Entry(0xC7)});
             return b;
         }()},
    };
}

TEST(PCX, DecodesPalettedAndTrueColourPixelExact) {
    for (const PCXCase& c : PCXCases()) {
        SCOPED_TRACE(c.What);
        TImageData im;
        ASSERT_TRUE(DecodePCX(c.File, im));
        EXPECT_EQ(im.Width, c.W);
        EXPECT_EQ(im.Height, c.H);
        EXPECT_FALSE(im.HasAlpha);
        EXPECT_EQ(im.Pixels, c.Pixels);
        std::int32_t w = 0, h = 0;
        EXPECT_TRUE(PCXSize(c.File, w, h));
        EXPECT_EQ(w, c.W);
        EXPECT_EQ(h, c.H);
    }
}

TEST(PCX, FilesByExtension) {
    TempDir dir;
    WriteBytes(dir.File("a.pcx"), MakePCX(Paletted(1, 2, 2, {4, 0, 9, 0})));
    EXPECT_EQ(ImageKindOfExtension(".PCX"), TImageKind::PCX);
    TImageData im;
    ASSERT_TRUE(DecodeImageFile(dir.File("a.pcx"), im));
    EXPECT_EQ(im.Pixels, Cat({Entry(9), Entry(4)}));
    std::string ext;
    std::int32_t w = 0, h = 0;
    ASSERT_TRUE(ImageFileSize(dir.File("a.pcx"), ext, w, h));
    EXPECT_EQ(ext, ".PCX");
    EXPECT_EQ(w, 1);
    EXPECT_EQ(h, 2);
}

TEST(PCX, RefusesDamagedAndHostileFiles) {
    const PCXSpec good = Paletted(3, 2, 4, {0, 1, 2, 0, 3, 4, 5, 0});
    auto with = [&good](auto change) {
        PCXSpec s = good;
        change(s);
        return MakePCX(s);
    };
    Bytes noMarker = MakePCX(good);
    noMarker[noMarker.size() - 769] = 0x0B;
    Bytes cutPalette = MakePCX(good);
    cutPalette.pop_back();
    Bytes badMaker = MakePCX(good);
    badMaker[0] = 0x0B;
    const std::vector<std::pair<const char*, Bytes>> cases = {
        {"empty", {}},
        {"header cut short", Bytes(badMaker.begin(), badMaker.begin() + 100)},
        {"not ZSoft", badMaker},
        {"version 3", with([](PCXSpec& s) { s.Version = 3; })},
        {"not run-length encoded", with([](PCXSpec& s) { s.Encoding = 0; })},
        {"4 bits per pixel", with([](PCXSpec& s) { s.BitsPerPixel = 4; })},
        {"2 planes", with([](PCXSpec& s) { s.Planes = 2; })},
        {"4 planes", with([](PCXSpec& s) { s.Planes = 4; })},
        {"xmax below xmin", with([](PCXSpec& s) { s.XMin = 5; })},
        {"ymax below ymin", with([](PCXSpec& s) { s.YMin = 2; })},
        {"bytes per line below the width", with([](PCXSpec& s) { s.BytesPerLine = 2; })},
        {"no palette marker", noMarker},
        {"palette cut short", cutPalette},
        {"no palette at all", with([](PCXSpec& s) { s.Palette.clear(); })},
        {"pixel data ends early", with([](PCXSpec& s) { s.Lines.resize(7); })},
        {"pixel data runs into the palette", with([](PCXSpec& s) {
             s.Body = {0xC7, 1};
         })},
        {"a run past the end of the picture", with([](PCXSpec& s) {
             s.Body = {0xC9, 1};
         })},
        {"a run's value missing at the end", with([](PCXSpec& s) {
             s.Body = {0xC7, 1, 0xC1};
             s.Palette.clear();
             s.Planes = 3;
             s.XMax = 0;
             s.YMax = 0;
             s.BytesPerLine = 3;
         })},
        {"beyond MaxImagePixels", with([](PCXSpec& s) {
             s.XMax = 65535;
             s.YMax = 65535;
             s.BytesPerLine = 65535;
         })},
        {"more pixels than the file can hold, even in runs", with([](PCXSpec& s) {
             s.XMax = 7999;
             s.YMax = 7999;
             s.BytesPerLine = 8000;
             s.Body = Bytes(100, 0xFF);
         })},
    };
    for (const auto& [what, file] : cases) {
        SCOPED_TRACE(what);
        TImageData im;
        im.Width = 5; // emptied on failure
        EXPECT_FALSE(DecodePCX(file, im));
        EXPECT_TRUE(im.Pixels.empty());
        EXPECT_EQ(im.Width, 0);
    }
    std::int32_t w = 0, h = 0;
    EXPECT_FALSE(PCXSize(noMarker, w, h));
    EXPECT_FALSE(PCXSize(with([](PCXSpec& s) { s.XMin = 5; }), w, h));
}

// Damaged copies of the seed files (bytes overwritten, files cut short) are decoded or refused, never read
// past their ends; the sanitizer build checks the reads.
TEST(PCX, DamagedCopiesFailCleanly) {
    std::uint32_t seed = 4242;
    auto next = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return seed >> 8;
    };
    for (const auto& [name, good] : PCXSeedFiles()) {
        SCOPED_TRACE(name);
        for (int round = 0; round < 300; ++round) {
            Bytes bad = good;
            const int changes = 1 + static_cast<int>(next() % 3);
            for (int c = 0; c < changes; ++c) {
                // Mostly the header and the pixel data, where the decisions are made.
                const std::size_t at = next() % std::min<std::size_t>(bad.size(), 200);
                bad[at] = static_cast<std::uint8_t>(next());
            }
            if (round % 4 == 0) bad.resize(next() % bad.size());
            TImageData im;
            if (DecodePCX(bad, im)) {
                EXPECT_EQ(im.Pixels.size(),
                          static_cast<std::size_t>(im.Width) * static_cast<std::size_t>(im.Height) * 4);
            }
        }
    }
}

} // namespace
