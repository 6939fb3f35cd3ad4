/*
 * Checks the generated sky box from its geometry to the files on disk. The first tests compare
 * SkyBoxPoint with the layout and walk along the edges where two faces meet; the next ones look at
 * the colours SkyColour gives for chosen directions. The last ones write whole boxes with
 * WriteSkyBox, read them back through DecodeTGA and provoke failures. Texel coordinates count from
 * the bottom-left corner throughout, in the faces and in the files.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "images/uImages.h"
#include "support/TestSupport.h"
#include "tools/SkyFaces.h"

using namespace tarvel;
using namespace testsupport;
namespace fs = std::filesystem;

namespace {

using Face = TSkyFace;

// Texel (i, r) of a face made by MakeSkyBoxFace, row 0 at the bottom.
TSkyColour Texel(const std::vector<std::uint8_t>& rgb, std::int32_t size, std::int32_t i, std::int32_t r) {
    // Rows follow one another without padding, three bytes a texel: with size 48, texel (47, 1)
    // starts at (48 + 47) * 3 = 285.
    const auto o = static_cast<std::size_t>((r * size + i) * 3);
    return {rgb[o], rgb[o + 1], rgb[o + 2]};
}

// Allows one step of 255 in each channel, for points that agree only up to rounding.
bool Near(const TSkyColour& a, const TSkyColour& b) {
    return std::abs(a.R - b.R) <= 1 && std::abs(a.G - b.G) <= 1 && std::abs(a.B - b.B) <= 1;
}

// A weighted sum for comparisons only, not scaled back to a byte: white gives 2550.
int Luminance(const TSkyColour& c) {
    return 3 * c.R + 6 * c.G + c.B;
}

// 0 for a grey, negative for a reddish colour.
int Blueness(const TSkyColour& c) {
    return c.B - c.R;
}

TEST(SkyFaces, PointsFollowTheBoxLayout) {
    // The centre of each face looks straight along its axis; (s, t) = (0, 0) is the corner the layout names.
    struct Case {
        Face F;
        TSkyPoint Centre, Corner00, Corner11;
    };
    // The box is 2 wide, 1 high and 2 deep, so Y stays within -0.5 to 0.5. For sfTop, (s, t) = (0,
    // 0) gives a = b = -1 and the point (-b, 0.5, a) = (1, 0.5, -1).
    const Case cases[] = {
        {sfLeft, {-1, 0, 0}, {-1, -0.5, 1}, {-1, 0.5, -1}},
        {sfRight, {1, 0, 0}, {1, -0.5, -1}, {1, 0.5, 1}},
        {sfBottom, {0, -0.5, 0}, {-1, -0.5, -1}, {1, -0.5, 1}},
        {sfTop, {0, 0.5, 0}, {1, 0.5, -1}, {-1, 0.5, 1}},
        {sfFront, {0, 0, 1}, {1, -0.5, 1}, {-1, 0.5, 1}},
        {sfBack, {0, 0, -1}, {-1, -0.5, -1}, {1, 0.5, -1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(SkyFaceName(DefaultSkyName, c.F));
        const auto expect = [](const TSkyPoint& got, const TSkyPoint& want) {
            EXPECT_DOUBLE_EQ(got.X, want.X);
            EXPECT_DOUBLE_EQ(got.Y, want.Y);
            EXPECT_DOUBLE_EQ(got.Z, want.Z);
        };
        expect(SkyBoxPoint(c.F, 0.5, 0.5), c.Centre);
        expect(SkyBoxPoint(c.F, 0.0, 0.0), c.Corner00);
        expect(SkyBoxPoint(c.F, 1.0, 1.0), c.Corner11);
    }
}

TEST(SkyFaces, SharedEdgesMeet) {
    // An edge of a face: its column s = 0 ('L') or s = 1 ('R'), or its row t = 0 ('B') or t = 1 ('T'), walked
    // along t (columns) or s (rows), backwards when Reversed.
    struct Edge {
        Face F;
        char Side;
        bool Reversed;
    };
    struct Case {
        Edge A, B;
    };
    // The twelve edges of the box, each once, so every side of every face appears in exactly one
    // pair. Reversed is needed where the two faces run in opposite directions: along t = 1 the top
    // has Z = a, the left face Z = -a.
    const Case cases[] = {
        {{sfLeft, 'L', false}, {sfFront, 'R', false}},  {{sfLeft, 'R', false}, {sfBack, 'L', false}},
        {{sfRight, 'L', false}, {sfBack, 'R', false}},  {{sfRight, 'R', false}, {sfFront, 'L', false}},
        {{sfTop, 'T', false}, {sfLeft, 'T', true}},     {{sfTop, 'B', false}, {sfRight, 'T', false}},
        {{sfTop, 'L', false}, {sfBack, 'T', true}},     {{sfTop, 'R', false}, {sfFront, 'T', false}},
        {{sfBottom, 'B', false}, {sfLeft, 'B', true}},  {{sfBottom, 'T', false}, {sfRight, 'B', false}},
        {{sfBottom, 'L', false}, {sfBack, 'B', false}}, {{sfBottom, 'R', false}, {sfFront, 'B', true}},
    };
    constexpr std::int32_t n = 48;
    // Indexed below by the face's enum value, so SkyFaces must list the faces in the order of
    // those values.
    std::vector<std::vector<std::uint8_t>> faces;
    for (const Face f : SkyFaces)
        faces.push_back(MakeSkyBoxFace(f, n));
    // Texel (i, r) of the edge's k-th step.
    const auto texel = [&](const Edge& e, std::int32_t k) {
        const std::int32_t along = e.Reversed ? n - 1 - k : k;
        switch (e.Side) {
        case 'L':
            return std::pair{0, along};
        case 'R':
            return std::pair{n - 1, along};
        case 'B':
            return std::pair{along, 0};
        default:
            return std::pair{along, n - 1};
        }
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(SkyFaceName(DefaultSkyName, c.A.F) + " " + c.A.Side + " / " +
                     SkyFaceName(DefaultSkyName, c.B.F) + " " + c.B.Side);
        int differing = 0;
        for (std::int32_t k = 0; k < n; ++k) {
            const auto [ia, ra] = texel(c.A, k);
            const auto [ib, rb] = texel(c.B, k);
            // The outer texels lie on the box's edges, not half a texel inside: index 0 gives 0
            // and index 47 gives 47 / 47 = 1. Only so can two faces share the points of an edge.
            const double last = n - 1;
            const TSkyPoint pa = SkyBoxPoint(c.A.F, ia / last, ra / last);
            const TSkyPoint pb = SkyBoxPoint(c.B.F, ib / last, rb / last);
            EXPECT_NEAR(pa.X, pb.X, 1e-12);
            EXPECT_NEAR(pa.Y, pb.Y, 1e-12);
            EXPECT_NEAR(pa.Z, pb.Z, 1e-12);
            const TSkyColour a = Texel(faces[static_cast<std::size_t>(c.A.F)], n, ia, ra);
            const TSkyColour b = Texel(faces[static_cast<std::size_t>(c.B.F)], n, ib, rb);
            // Counted rather than expected one by one, so that a visible seam gives one number for
            // the edge.
            if (!Near(a, b)) ++differing;
        }
        EXPECT_EQ(differing, 0);
    }
}

TEST(SkyFaces, ZenithIsDeepBlueHorizonPaleAndNadirHazy) {
    constexpr std::int32_t n = 65; // odd: the middle texel is the face's centre
    const TSkyColour zenith = Texel(MakeSkyBoxFace(sfTop, n), n, n / 2, n / 2);
    const TSkyColour horizon = Texel(MakeSkyBoxFace(sfFront, n), n, n / 2, n / 2);
    const TSkyColour nadir = Texel(MakeSkyBoxFace(sfBottom, n), n, n / 2, n / 2);
    // With n = 65 the middle index is 32 and a = (64 - 64) / 64 = 0, so the texel looks straight
    // up and must match the colour of that direction exactly.
    EXPECT_EQ(zenith, SkyColour({0, 1, 0}));
    // The horizon is the colour (219, 229, 239) with a blueness of 20, so the zenith needs more
    // than 60. Clouds may cover the zenith and make it paler, and a change to the noise or its
    // seeds can therefore break this.
    EXPECT_GT(Blueness(zenith), Blueness(horizon) + 40);
    EXPECT_LT(Luminance(zenith), Luminance(horizon));
    // Below the horizon: darker towards the nadir, and grey rather than sky blue.
    EXPECT_LT(Luminance(nadir), Luminance(horizon));
    // The nadir's base colour has a blueness of about 28, and the mottling changes that by a few
    // percent at most.
    EXPECT_LT(Blueness(nadir), Blueness(zenith) / 2);
}

TEST(SkyFaces, ColoursAreDeterministicAndDependOnDirectionOnly) {
    for (const Face f : {sfTop, sfFront})
        EXPECT_EQ(MakeSkyBoxFace(f, 40), MakeSkyBoxFace(f, 40)) << SkyFaceName(DefaultSkyName, f);
    // Powers of two scale a direction exactly.
    for (const TSkyPoint d :
         {TSkyPoint{0.3, 0.4, -0.7}, TSkyPoint{-0.9, -0.2, 0.1}, TSkyPoint{0.05, 0.9, 0.2}}) {
        // SkyColour divides by the length first. Doubling or quartering changes only the
        // exponents, so the normalised direction keeps the same bits and the colours can be
        // compared for equality; a factor such as 3 could round differently.
        EXPECT_EQ(SkyColour(d), SkyColour({2 * d.X, 2 * d.Y, 2 * d.Z}));
        EXPECT_EQ(SkyColour(d), SkyColour({0.25 * d.X, 0.25 * d.Y, 0.25 * d.Z}));
    }
}

TEST(SkyFaces, WrittenFilesDecodeToTheFacesBottomUp) {
    TempDir dir;
    constexpr std::int32_t n = 16;
    std::string error;
    // The folder BG does not exist yet; WriteSkyBox has to create it.
    ASSERT_TRUE(WriteSkyBox(dir.File("BG"), n, error)) << error;
    std::size_t files = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(dir.File("BG")))
        ++files;
    EXPECT_EQ(files, 6u); // no temporary left behind
    for (const Face f : SkyFaces) {
        SCOPED_TRACE(SkyFaceName(DefaultSkyName, f));
        const std::vector<std::uint8_t> rgb = MakeSkyBoxFace(f, n);
        const std::vector<std::uint8_t> file =
            ReadBytes(dir.File(std::string("BG/") + SkyFaceName(DefaultSkyName, f) + ".tga"));
        // An 18-byte header and three bytes a texel: 18 + 16 * 16 * 3 = 786.
        ASSERT_EQ(file.size(), 18u + rgb.size());
        EXPECT_EQ(file[2], 2);   // uncompressed true colour
        EXPECT_EQ(file[16], 24); // bits per pixel
        EXPECT_EQ(file[17], 0);  // first row at the bottom
        // The file's first pixel is the bottom-left texel, stored blue, green, red.
        const TSkyColour bottomLeft = SkyColour(SkyBoxPoint(f, 0, 0));
        EXPECT_EQ(file[18], bottomLeft.B);
        EXPECT_EQ(file[19], bottomLeft.G);
        EXPECT_EQ(file[20], bottomLeft.R);

        TImageData image;
        ASSERT_TRUE(DecodeTGA(file, image));
        ASSERT_EQ(image.Width, n);
        ASSERT_EQ(image.Height, n);
        EXPECT_FALSE(image.HasAlpha);
        // The decoded image has four bytes a texel, the face three, but both start with the bottom
        // row, so the same p names the same texel in each. The file holds no alpha, and the
        // decoder fills in 255.
        for (std::size_t p = 0; p < static_cast<std::size_t>(n * n); ++p) {
            ASSERT_EQ(image.Pixels[4 * p], rgb[3 * p]) << p;
            ASSERT_EQ(image.Pixels[4 * p + 1], rgb[3 * p + 1]) << p;
            ASSERT_EQ(image.Pixels[4 * p + 2], rgb[3 * p + 2]) << p;
            ASSERT_EQ(image.Pixels[4 * p + 3], 255) << p;
        }
        // The last texel, (15, 15), lies at s = t = 1 and starts at byte 4 * 255 = 1020.
        const std::size_t topRight = 4 * static_cast<std::size_t>(n * n - 1);
        const TSkyColour want = SkyColour(SkyBoxPoint(f, 1, 1));
        EXPECT_EQ(
            (TSkyColour{image.Pixels[topRight], image.Pixels[topRight + 1], image.Pixels[topRight + 2]}),
            want);
    }
}

TEST(SkyFaces, UnwritableFilesAreReported) {
    struct Case {
        const char* What;
        const char* Folder;
        const char* Blocker; // a regular file or a folder put in the way, relative to the temporary folder
        bool BlockerIsFolder;
    };
    // The first case fails when the folder is created, before any picture is made. In the second
    // the temporary file is written, but cannot be renamed over a folder. The blocker must bear
    // the name SkyFaceName gives the top face, or nothing would stand in the way.
    const Case cases[] = {
        {"folder path through a file", "plain/BG", "plain", false},
        {"a folder where a picture goes", "BG", "BG/skyTop.tga", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        TempDir dir;
        if (c.BlockerIsFolder)
            fs::create_directories(dir.File(c.Blocker));
        else
            WriteBytes(dir.File(c.Blocker), {1, 2, 3});
        std::string error;
        EXPECT_FALSE(WriteSkyBox(dir.File(c.Folder), 8, error));
        EXPECT_FALSE(error.empty());
        // Faces finished before the failure may stay under their final names; only temporary files
        // must be gone.
        for (const auto& entry : fs::recursive_directory_iterator(dir.Path()))
            EXPECT_NE(entry.path().extension(), ".tmp") << entry.path();
    }
}

} // namespace
