/*
 * Checks the image decoders, the size readers, the software gamma and the image file search, first
 * on small byte arrays built in place and then on real fixture files. Decoded pixels are expected
 * as four bytes each in red, green, blue, alpha order, with row 0 at the bottom, and Px reads them
 * on that footing. The hand-made cases pin exact bytes, while the JPEG fixtures are compared with
 * Qt's decoder within a small tolerance. Cut and damaged copies then go through the same decoders,
 * which must return with either a refusal or a pixel buffer that matches the reported size.
 */
#include <gtest/gtest.h>

#include <QImage>
#include <filesystem>

#include "images/uImages.h"
#include "support/TestSupport.h"

using namespace tarvel;

using namespace testsupport;
namespace fs = std::filesystem;

namespace {

using Bytes = std::vector<std::uint8_t>;

// An 18-byte TGA header followed by nothing.
Bytes TGAHeader(std::uint8_t type, std::uint16_t w, std::uint16_t h, std::uint8_t depth,
                std::uint8_t descriptor = 0, std::uint8_t idLength = 0, std::uint8_t mapType = 0,
                std::uint16_t mapLength = 0, std::uint8_t mapEntryBits = 0) {
    // The 16-bit fields are stored low byte first: a width of 300 becomes 44, 1. The zeros after
    // the type are the colour map's first index, and the four before the width are the x and y
    // origin.
    return {idLength,
            mapType,
            type,
            0,
            0,
            static_cast<std::uint8_t>(mapLength & 0xFF),
            static_cast<std::uint8_t>(mapLength >> 8),
            mapEntryBits,
            0,
            0,
            0,
            0,
            static_cast<std::uint8_t>(w & 0xFF),
            static_cast<std::uint8_t>(w >> 8),
            static_cast<std::uint8_t>(h & 0xFF),
            static_cast<std::uint8_t>(h >> 8),
            depth,
            descriptor};
}

// The first argument is taken by value, so the header passed in can be extended and returned
// without touching the caller's copy.
Bytes Cat(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Pixel (x, row) of a decoded image, row 0 at the bottom.
Bytes Px(const TImageData& im, int x, int row) {
    // There is no bounds check, so x and row must lie inside the image. In an image 64 wide, pixel
    // (2, 1) starts at byte (64 + 2) * 4 = 264.
    const auto i = static_cast<std::size_t>((row * im.Width + x) * 4);
    return {im.Pixels[i], im.Pixels[i + 1], im.Pixels[i + 2], im.Pixels[i + 3]};
}

// The fields after Ok have defaults, so a refused case lists only its name, bytes and false; they
// are not looked at then.
struct TGACase {
    const char* What;
    Bytes File;
    bool Ok;
    std::int32_t W = 0, H = 0;
    bool Alpha = false;
    Bytes Pixels = {}; // RGBA, decoded order
};

const std::vector<TGACase>& TGACases() {
    // Pixels in the files are blue, green, red, so 1, 2, 3 decodes to 3, 2, 1. In RLE data the top
    // bit of a packet's first byte marks a run and the low seven bits hold the count less one:
    // 0x82 repeats one pixel three times, 0x00 is one raw pixel, and 0x8F asks for 16 where the
    // image has room for 2. Descriptor bit 0x20 means the top row is stored first. In the image ID
    // case, 3 ID bytes and 2 map entries of 3 bytes put the pixel 9 bytes after the header.
    static const std::vector<TGACase> cases = {
        {"24-bit uncompressed, file order kept",
         Cat(TGAHeader(2, 2, 1, 24), {1, 2, 3, 4, 5, 6}),
         true,
         2,
         1,
         false,
         {3, 2, 1, 255, 6, 5, 4, 255}},
        {"32-bit uncompressed keeps alpha",
         Cat(TGAHeader(2, 1, 2, 32), {1, 2, 3, 255, 4, 5, 6, 0}),
         true,
         1,
         2,
         true,
         {3, 2, 1, 255, 6, 5, 4, 0}},
        {"top-left origin becomes bottom-up rows",
         Cat(TGAHeader(2, 1, 3, 24, 0x20), {1, 1, 1, 2, 2, 2, 3, 3, 3}),
         true,
         1,
         3,
         false,
         {3, 3, 3, 255, 2, 2, 2, 255, 1, 1, 1, 255}},
        {"right-to-left bit alone changes nothing",
         Cat(TGAHeader(2, 2, 1, 24, 0x10), {1, 1, 1, 2, 2, 2}),
         true,
         2,
         1,
         false,
         {1, 1, 1, 255, 2, 2, 2, 255}},
        {"image ID and colour map are skipped",
         Cat(TGAHeader(2, 1, 1, 24, 0, 3, 1, 2, 24), {9, 9, 9, 8, 8, 8, 8, 8, 8, 10, 20, 30}),
         true,
         1,
         1,
         false,
         {30, 20, 10, 255}},
        {"RLE run and raw packets",
         Cat(TGAHeader(10, 4, 1, 24), {0x82, 1, 2, 3, 0x00, 7, 8, 9}),
         true,
         4,
         1,
         false,
         {3, 2, 1, 255, 3, 2, 1, 255, 3, 2, 1, 255, 9, 8, 7, 255}},
        {"RLE run packet past the pixel count",
         Cat(TGAHeader(10, 2, 1, 32), {0x8F, 1, 2, 3, 4}),
         true,
         2,
         1,
         true,
         {3, 2, 1, 4, 3, 2, 1, 4}},
        {"RLE raw packet past the pixel count",
         Cat(TGAHeader(11, 1, 1, 24), {0x01, 1, 2, 3, 4, 5, 6}),
         true,
         1,
         1,
         false,
         {3, 2, 1, 255}},
        {"RLE top-left",
         Cat(TGAHeader(10, 1, 2, 24, 0x20), {0x00, 1, 1, 1, 0x00, 2, 2, 2}),
         true,
         1,
         2,
         false,
         {2, 2, 2, 255, 1, 1, 1, 255}},
        {"header only 17 bytes", Bytes(17, 0), false},
        {"uncompressed data short by one byte", Cat(TGAHeader(2, 2, 1, 24), {1, 2, 3, 4, 5}), false},
        {"RLE data ends inside a packet", Cat(TGAHeader(10, 4, 1, 24), {0x82, 1, 2, 3, 0x00, 7, 8}), false},
        {"RLE data ends before the pixel count", Cat(TGAHeader(10, 4, 1, 24), {0x82, 1, 2, 3}), false},
        {"8-bit grey refused", Cat(TGAHeader(3, 1, 1, 8), {1, 2, 3, 4}), false},
        {"16-bit colour refused", Cat(TGAHeader(2, 1, 1, 16), {1, 2, 3, 4}), false},
        {"8-bit colour-mapped refused", Cat(TGAHeader(1, 1, 1, 8, 0, 0, 1, 1, 24), {1, 2, 3, 0}), false},
        {"zero width", TGAHeader(2, 0, 5, 24), false},
        {"huge image in a tiny file is refused before allocating",
         Cat(TGAHeader(2, 65535, 65535, 32), {1, 2, 3, 4}), false},
        {"huge RLE image in a tiny file", Cat(TGAHeader(10, 65535, 65535, 32), {0xFF, 1, 2, 3, 4}), false},
    };
    return cases;
}

TEST(Images, TGACases) {
    for (const TGACase& c : TGACases()) {
        SCOPED_TRACE(c.What);
        TImageData im;
        // A wrong result ends the whole test here, since the size and pixel checks below mean
        // nothing after it.
        ASSERT_EQ(DecodeTGA(c.File, im), c.Ok);
        if (!c.Ok) {
            // A refusal must not leave half-decoded pixels behind.
            EXPECT_TRUE(im.Pixels.empty());
            continue;
        }
        EXPECT_EQ(im.Width, c.W);
        EXPECT_EQ(im.Height, c.H);
        EXPECT_EQ(im.HasAlpha, c.Alpha);
        EXPECT_EQ(im.Pixels, c.Pixels);
    }
}

TEST(Images, SoftwareGamma) {
    // With gamma 2 the second pixel becomes 400, 200, 100. Its largest channel is over 255, so all
    // three are scaled by 255 / 400 to 255, 127.5, 63.75 and then cut to 255, 127, 63. The fourth
    // byte of each pixel stays as it was.
    Bytes rgba = {100, 50, 25, 7, 200, 100, 50, 9, 0, 0, 0, 1, 255, 255, 255, 0};
    ApplySoftwareGamma(rgba.data(), 2, 2, 4, 2.0f);
    EXPECT_EQ(rgba, (Bytes{200, 100, 50, 7, 255, 127, 63, 9, 0, 0, 0, 1, 255, 255, 255, 0}));

    // Three bytes per pixel are stepped by their own layout.
    Bytes rgb = {100, 50, 25, 200, 100, 50};
    // Stepping by four here would take the 200 for an alpha byte and leave it unscaled.
    ApplySoftwareGamma(rgb.data(), 2, 1, 3, 2.0f);
    EXPECT_EQ(rgb, (Bytes{200, 100, 50, 255, 127, 63}));

    // Truncation, not rounding: 3 * 1.5 = 4.5 -> 4; 101 * 2.5 = 252.5 -> 252.
    Bytes t = {3, 101, 0, 0};
    ApplySoftwareGamma(t.data(), 1, 1, 4, 1.5f);
    EXPECT_EQ(t, (Bytes{4, 151, 0, 0}));
    Bytes u = {101, 1, 2, 0};
    // The small channels are cut too: 1 * 2.5 = 2.5 gives 2, while 2 * 2.5 is exactly 5.
    ApplySoftwareGamma(u.data(), 1, 1, 4, 2.5f);
    EXPECT_EQ(u, (Bytes{252, 2, 5, 0}));

    // The hue stays: the brightest channel saturates, the others are scaled down with it.
    Bytes s = {250, 125, 10, 0};
    // 250, 125, 10 times 5 is 1250, 625, 50; scaled by 255 / 1250 that is 255, 127.5, 10.2.
    // Clamping each channel alone would give 255, 255, 50 and shift the colour.
    ApplySoftwareGamma(s.data(), 1, 1, 4, 5.0f);
    EXPECT_EQ(s, (Bytes{255, 127, 10, 0}));

    // Other layouts are left alone.
    Bytes g = {100, 100};
    ApplySoftwareGamma(g.data(), 1, 1, 2, 2.0f);
    EXPECT_EQ(g, (Bytes{100, 100}));
}

TEST(Images, BitmapRowOrder) {
    // Two top-down scan lines of 1 pixel padded to 4 bytes: blue, green, red.
    const Bytes rows = {1, 2, 3, 0, 4, 5, 6, 0};
    Bytes out;
    // The 4 is the length of a scan line in bytes, padding included: one pixel takes 3 bytes,
    // rounded up to 4. The padding byte must not reach the output.
    BitmapRowsToRGBA(rows.data(), 4, 1, 2, out);
    // Output row 0 is the bottom scan line; blue/red are swapped; alpha 255.
    EXPECT_EQ(out, (Bytes{6, 5, 4, 255, 3, 2, 1, 255}));
}

TEST(Images, FindImageFileOrder) {
    TempDir root;
    // The folder names end in a slash because the paths below are joined to them by plain
    // concatenation.
    const std::string a = root.File("first/");
    const std::string b = root.File("second/");
    fs::create_directories(a);
    fs::create_directories(b + "sub");
    // The .jpg lies in the first folder and the .tga in the second, so the result shows whether
    // the extension or the folder decides.
    WriteBytes(a + "pic.jpg", {1});
    WriteBytes(b + "pic.tga", {1});
    WriteBytes(a + "only.bmp", {1});
    WriteBytes(b + "only.jpg", {1});
    WriteBytes(b + "sub/named.tga", {1});
    WriteBytes(a + "Mixed.TGA", {1});
    const std::vector<std::string> folders = {a, b};

    struct Case {
        const char* What;
        std::string Name;
        bool Found;
        std::string Result;
    };
    // For a bare name, each extension is tried in all folders before the next extension is. A name
    // that already has an extension is searched only as it stands.
    const std::vector<Case> cases = {
        {"a .TGA in the last folder wins over a .JPG in the first", "pic", true, b + "pic.tga"},
        {".BMP comes before .JPG", "only", true, a + "only.bmp"},
        {"a name with an extension is tried in each folder", "sub/named.tga", true, b + "sub/named.tga"},
        {"backslashes find the same file", "sub\\named.tga", true, b + "sub/named.tga"},
        {"without extension, in a subfolder", "sub\\named", true, b + "sub/named.tga"},
        {"an existing path is kept", b + "pic.tga", true, b + "pic.tga"},
        {"case is ignored when the exact name is missing", "mixed.tga", true, a + "Mixed.TGA"},
        {"extension added without regard to case", "mixed", true, a + "Mixed.TGA"},
        {"a name with an extension is not tried with others", "pic.bmp", false, "pic.bmp"},
        {"not found keeps the slash form", "x\\y", false, "x/y"},
        {"empty name", "", false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        // FindImageFile rewrites the name it is given, with the path it found or, on failure, with
        // the slashes turned, so each case works on a copy.
        std::string name = c.Name;
        EXPECT_EQ(FindImageFile(name, folders), c.Found);
        EXPECT_EQ(name, c.Result);
    }
}

TEST(Images, FilesByExtension) {
    TempDir dir;
    // A TGA that holds only its header: the size comes from the header, decoding fails.
    WriteBytes(dir.File("h.tga"), TGAHeader(2, 300, 200, 32));
    WriteBytes(dir.File("x.raw"), {1, 2, 3});
    std::string ext;
    std::int32_t w = 0, h = 0;
    EXPECT_TRUE(ImageFileSize(dir.File("h.tga"), ext, w, h));
    EXPECT_EQ(ext, ".TGA");
    EXPECT_EQ(w, 300);
    EXPECT_EQ(h, 200);
    TImageData im;
    // The header promises 300 * 200 pixels, but no pixel data follows it.
    EXPECT_FALSE(DecodeImageFile(dir.File("h.tga"), im));
    EXPECT_FALSE(DecodeImageFile(dir.File("x.raw"), im));
    EXPECT_FALSE(ImageFileSize(dir.File("x.raw"), ext, w, h));
    // The extension is reported in upper case with its dot even when the size can't be read.
    EXPECT_EQ(ext, ".RAW");
    EXPECT_FALSE(DecodeImageFile(dir.File("missing.tga"), im));
    EXPECT_FALSE(ImageFileSize(dir.File("missing.jpg"), ext, w, h));
    // Case does not matter for a known extension, but the longer .jpeg spelling is not among the
    // known ones.
    EXPECT_EQ(ImageKindOfExtension(".Jpg"), TImageKind::JPG);
    EXPECT_EQ(ImageKindOfExtension(".jpeg"), TImageKind::Unknown);
}

TEST(Images, RealTGA) {
    struct Case {
        const char* File;
        std::int32_t W, H;
        bool Alpha;
    };
    for (const Case& c :
         {Case{"tga/etl_biped.tga", 128, 256, true}, Case{"tga/etl_crosshairk.tga", 64, 64, true},
          Case{"tga/etl_iconw_mp34.tga", 128, 64, true}, Case{"tga/oa_q3j_blue.tga", 16, 16, false},
          Case{"tga/tb_top_left_32.tga", 64, 64, true}}) {
        SCOPED_TRACE(c.File);
        TImageData im;
        ASSERT_TRUE(DecodeImageFile(Fixture(c.File), im));
        EXPECT_EQ(im.Width, c.W);
        EXPECT_EQ(im.Height, c.H);
        EXPECT_EQ(im.HasAlpha, c.Alpha);
        // The buffer has four bytes per pixel even for the image without alpha.
        EXPECT_EQ(im.Pixels.size(), static_cast<std::size_t>(c.W * c.H * 4));
        std::string ext;
        std::int32_t w = 0, h = 0;
        EXPECT_TRUE(ImageFileSize(Fixture(c.File), ext, w, h));
        EXPECT_EQ(w, c.W);
        EXPECT_EQ(h, c.H);
    }

    // The top-left image: decoded row 0 (the bottom) is the last row stored in the file.
    const Bytes file = ReadBytes(Fixture("tga/tb_top_left_32.tga"));
    TImageData im;
    ASSERT_TRUE(DecodeTGA(file, im));
    // The offset counts an 18-byte header and 63 full rows of 64 four-byte pixels: 18 + 16128 =
    // 16146.
    const std::size_t lastRow = 18 + 63 * 64 * 4;
    for (int x = 0; x < 64; ++x) {
        const std::size_t f = lastRow + static_cast<std::size_t>(x) * 4;
        EXPECT_EQ(Px(im, x, 0), (Bytes{file[f + 2], file[f + 1], file[f], file[f + 3]}));
    }
    // The tiny RLE image is one colour (blue).
    TImageData blue;
    ASSERT_TRUE(DecodeImageFile(Fixture("tga/oa_q3j_blue.tga"), blue));
    // The index i walks all 16 * 16 pixels; 20, for example, is column 4 of row 1.
    for (int i = 0; i < 256; ++i)
        EXPECT_EQ(Px(blue, i % 16, i / 16), Px(blue, 0, 0));
    // Bytes 2 and 0 are blue and red, so this fails if the two were swapped.
    EXPECT_GT(Px(blue, 0, 0)[2], Px(blue, 0, 0)[0]);

    // Every prefix of a real RLE file fails cleanly.
    const Bytes rle = ReadBytes(Fixture("tga/etl_iconw_mp34.tga"));
    // Lengths go up in steps of 97 from 0. The result is not checked, because the point is that
    // each call returns.
    for (std::size_t n = 0; n < rle.size(); n += 97) {
        TImageData part;
        DecodeTGA(std::span(rle.data(), n), part);
    }
}

TEST(Images, RealGreyTGAIsRefused) {
    const std::string extra = ExtraFixturesDir();
    // The skip also leaves the test, so the path below is never built from an empty folder name.
    if (extra.empty()) GTEST_SKIP() << "TARVEL_EXTRA_FIXTURES not set";
    TImageData im;
    EXPECT_FALSE(DecodeImageFile(extra + "/tga/wolf_clouds2.tga", im));
}

// Compares with Qt's own JPEG decoder, turned into bottom-up rows.
void ExpectLikeQt(const std::string& file, std::int32_t w, std::int32_t h) {
    SCOPED_TRACE(file);
    TImageData im;
    // An ASSERT in a helper leaves only the helper; the calling test goes on with its next file.
    ASSERT_TRUE(DecodeImageFile(file, im));
    EXPECT_EQ(im.Width, w);
    EXPECT_EQ(im.Height, h);
    EXPECT_FALSE(im.HasAlpha);
    QImage q(QString::fromStdString(file));
    ASSERT_FALSE(q.isNull());
    // This fixes Qt's layout at three bytes per pixel in red, green, blue order, which the x * 3
    // below relies on.
    q = q.convertToFormat(QImage::Format_RGB888);
    int worst = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const uchar* p = q.constScanLine(h - 1 - y) + x * 3;
            const Bytes d = Px(im, x, y);
            for (int k = 0; k < 3; ++k)
                worst = std::max(worst, std::abs(int(d[static_cast<std::size_t>(k)]) - p[k]));
            ASSERT_EQ(d[3], 255);
        }
    // JPEG decoders may round differently, so exact equality is not asked for; the largest
    // difference in any channel may be at most 3.
    EXPECT_LE(worst, 3);
}

TEST(Images, RealJPEG) {
    ExpectLikeQt(Fixture("images/etl_backtile.jpg"), 8, 8);
    ExpectLikeQt(Fixture("images/etl_camera.jpg"), 256, 256);
    ExpectLikeQt(Fixture("images/jeep1.jpg"), 512, 512); // progressive

    std::string ext;
    std::int32_t w = 0, h = 0;
    EXPECT_TRUE(ImageFileSize(Fixture("images/etl_camera.jpg"), ext, w, h));
    EXPECT_EQ(ext, ".JPG");
    EXPECT_EQ(w, 256);
    EXPECT_EQ(h, 256);

    // Damaged files come back as false instead of ending the process.
    const Bytes good = ReadBytes(Fixture("images/etl_camera.jpg"));
    TImageData im;
    EXPECT_FALSE(DecodeJPEG(Bytes{}, im));
    EXPECT_FALSE(DecodeJPEG(Bytes(good.begin(), good.begin() + 100), im));
    EXPECT_FALSE(DecodeJPEG(Bytes(500, 0x42), im));
    // These bytes are the start-of-image marker and the first byte of another marker, so no frame
    // header gives a size.
    EXPECT_FALSE(JPEGSize(Bytes{0xFF, 0xD8, 0xFF}, w, h));
    for (std::size_t n = 0; n < 2000; n += 37)
        DecodeJPEG(std::span(good.data(), n), im);

    // A frame header claiming 30000 x 30000 pixels (baseline and progressive) is refused before anything
    // that size is allocated.
    for (const char* name : {"images/etl_camera.jpg", "images/jeep1.jpg"}) {
        Bytes huge = ReadBytes(Fixture(name));
        bool patched = false;
        for (std::size_t i = 0; i + 9 < huge.size() && !patched; ++i)
            if (huge[i] == 0xFF && (huge[i + 1] == 0xC0 || huge[i + 1] == 0xC2)) {
                // After the two marker bytes come two of length and one of precision, which puts
                // the height at offset 5 and the width at 7, high byte first. 30000 is written as
                // 117, 48. At four bytes per pixel the image would need 3.6 billion bytes.
                huge[i + 5] = 30000 >> 8, huge[i + 6] = 30000 & 255; // height
                huge[i + 7] = 30000 >> 8, huge[i + 8] = 30000 & 255; // width
                patched = true;
            }
        // Without a patched header the file would still be a good image and the refusal below
        // would prove nothing.
        ASSERT_TRUE(patched) << name;
        EXPECT_FALSE(DecodeJPEG(huge, im)) << name;
        EXPECT_TRUE(im.Pixels.empty());
    }
}

TEST(Images, RealBMP) {
    // 24-bit, 150 pixels wide: each stored row is padded to 452 bytes; the file stores rows bottom-up.
    const Bytes file = ReadBytes(Fixture("images/etl_header.bmp"));
    TImageData im;
    ASSERT_TRUE(DecodeBMP(file, im));
    EXPECT_EQ(im.Width, 150);
    EXPECT_EQ(im.Height, 57);
    EXPECT_FALSE(im.HasAlpha);
    // The offset of the pixel data is stored at byte 10, low byte first. Three of its four bytes
    // are read, enough for offsets below 16 MB.
    const std::size_t data =
        std::size_t{file[10]} | (std::size_t{file[11]} << 8) | (std::size_t{file[12]} << 16);
    const std::size_t stride = 452;
    // Row 1 shows a wrong row length that row 0 can't, and row 56 and column 149 are the last
    // ones.
    for (int row : {0, 1, 56})
        for (int x : {0, 1, 75, 149}) {
            SCOPED_TRACE(std::to_string(x) + "," + std::to_string(row));
            const std::size_t f =
                data + static_cast<std::size_t>(row) * stride + static_cast<std::size_t>(x) * 3;
            EXPECT_EQ(Px(im, x, row), (Bytes{file[f + 2], file[f + 1], file[f], 255}));
        }

    // 4-bit palette, odd height.
    TImageData pal;
    ASSERT_TRUE(DecodeImageFile(Fixture("images/gtk_bkgrnd2d_conf.bmp"), pal));
    EXPECT_EQ(pal.Width, 16);
    EXPECT_EQ(pal.Height, 15);
    std::string ext;
    std::int32_t w = 0, h = 0;
    EXPECT_TRUE(ImageFileSize(Fixture("images/gtk_bkgrnd2d_conf.bmp"), ext, w, h));
    EXPECT_EQ(w, 16);
    EXPECT_EQ(h, 15);

    // 40 bytes end inside the headers, which take 14 bytes for the file and at least 40 for the
    // usual info block.
    EXPECT_FALSE(DecodeBMP(Bytes(file.begin(), file.begin() + 40), im));
    EXPECT_FALSE(DecodeBMP(Bytes{'B', 'M'}, im));
}

} // namespace

namespace {

// Damaged copies of real files (bytes overwritten at spread positions, files cut short) are decoded or
// refused, never read past their ends; the sanitizer build checks the reads.
TEST(Images, DamagedFilesFailCleanly) {
    // The seed is fixed, so each run damages the files in the same way and a failure can be
    // repeated.
    std::uint32_t seed = 12345;
    auto next = [&seed] {
        // Unsigned arithmetic wraps around at 32 bits, which the generator relies on. The low
        // eight bits are dropped because they repeat after short periods in a generator of this
        // kind.
        seed = seed * 1664525u + 1013904223u;
        return seed >> 8;
    };
    for (const char* file : {"tga/etl_iconw_mp34.tga", "tga/oa_q3j_blue.tga", "tga/etl_crosshairk.tga",
                             "images/etl_backtile.jpg", "images/gtk_bkgrnd2d_conf.bmp"}) {
        SCOPED_TRACE(file);
        const Bytes good = ReadBytes(Fixture(file));
        const TImageKind kind = ImageKindOfExtension(std::string(file).substr(std::string(file).rfind('.')));
        for (int round = 0; round < 150; ++round) {
            Bytes bad = good;
            const int changes = 1 + static_cast<int>(next() % 4);
            for (int c = 0; c < changes; ++c)
                bad[next() % bad.size()] = static_cast<std::uint8_t>(next());
            // Every third round also cuts the file. The remainder is below the current size, so at
            // least one byte goes and the result may be empty.
            if (round % 3 == 0) bad.resize(next() % bad.size());
            TImageData im;
            bool ok = false;
            switch (kind) {
            case TImageKind::TGA:
                ok = DecodeTGA(bad, im);
                break;
            case TImageKind::JPG:
                ok = DecodeJPEG(bad, im);
                break;
            case TImageKind::BMP:
                ok = DecodeBMP(bad, im);
                break;
            case TImageKind::PNG:
                ok = DecodePNG(bad, im);
                break;
            case TImageKind::PCX:
                ok = DecodePCX(bad, im);
                break;
            case TImageKind::Unknown:
                break;
            }
            // Damage may hit only pixel values, so success is allowed. The buffer must then fit
            // the reported size, or code that trusts Width and Height would read past its end.
            if (ok) {
                EXPECT_EQ(im.Pixels.size(),
                          static_cast<std::size_t>(im.Width) * static_cast<std::size_t>(im.Height) * 4);
            }
        }
    }
}

} // namespace
