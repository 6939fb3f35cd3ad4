// The ".map" reader: line and token rules, numbers, the world entity, brush polygons and texture parameters.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>

#include "support/MapTestMaps.h"
#include "mapimport/uMap.h"
#include "math/uCalc.h"
#include "models/uMD3.h"
#include "resources/TextureLoader.h"
#include "support/AllocationFailure.h"
#include "support/TestSupport.h"

using namespace tarvel;

using namespace maptest;
using testsupport::RsqrtTolerance;

namespace {

const TBox UnitBox{0, 0, 0, 64, 128, 32};

std::string BoxMap(const std::string& texture = "base/wall", const std::string& tail = DefaultTail) {
    return WorldMap({Brush(BoxLines(UnitBox, texture, tail))});
}

TEST(MapTokens, SpacesSeparateQuotesKeepSpaces) {
    struct Case {
        const char* Line;
        std::vector<std::string> Tokens;
    };
    const Case cases[] = {
        {"a b", {"a", "b"}},
        {"  a    b  ", {"a", "b"}},
        {"a\tb c", {"a\tb", "c"}},
        {"\"classname\" \"info player\"", {"\"classname\"", "\"info player\""}},
        {"x 'a b'c d", {"x", "'a b'c", "d"}},
        {"'it\"s here' z", {"'it\"s here'", "z"}},
        {"\"open quote runs on", {"\"open quote runs on"}},
        {"", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Line);
        EXPECT_EQ(SplitMapTokens(c.Line), c.Tokens);
    }
}

TEST(MapTokens, NumbersAreReadWholeWithPointSeparator) {
    struct Case {
        const char* Token;
        bool Ok;
        float Value;
    };
    const Case cases[] = {
        {"64", true, 64.0f},    {"-12.5", true, -12.5f}, {"+3", true, 3.0f},       {".5", true, 0.5f},
        {"-.25", true, -0.25f}, {"1e2", true, 100.0f},   {"0.500000", true, 0.5f}, {"1,5", false, 0},
        {"1.5x", false, 0},     {"abc", false, 0},       {"inf", false, 0},        {"nan", false, 0},
        {"0x10", false, 0},     {"", false, 0},          {"-", false, 0},          {"+-1", false, 0},
        {"1e999", false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Token);
        float v = -7.0f;
        EXPECT_EQ(ReadMapNumber(c.Token, v), c.Ok);
        EXPECT_EQ(v, c.Ok ? c.Value : -7.0f);
    }
}

// Which faces a text yields, for the line and entity rules.
TEST(MapReader, LineAndEntityRules) {
    const std::vector<std::string> box = BoxLines(UnitBox, "base/wall");
    std::vector<std::string> tabbedTop = box;
    std::replace(tabbedTop[Top].begin(), tabbedTop[Top].end(), ' ', '\t');
    std::vector<std::string> slashedTop = box;
    slashedTop[Top] = FaceLine({0, 0, 32}, {0, 128, 32}, {64, 128, 32}, "base//wall");
    const std::string patch = "{\npatchDef2\n{\nbase/curve\n( 3 3 0 0 0 )\n(\n( ( 0 0 0 0 0 ) ( 0 0 0 0 0 ) "
                              "( 0 0 0 0 0 ) )\n)\n}\n}\n";
    std::string crlf = BoxMap();
    for (std::size_t p = 0; (p = crlf.find('\n', p)) != std::string::npos; p += 2)
        crlf.replace(p, 1, "\r\n");
    std::vector<std::string> many;
    for (int i = 0; i < 43; ++i)
        many.insert(many.end(), box.begin(), box.end()); // 258 lines

    struct Case {
        const char* What;
        std::string Text;
        int Faces;
        int TooManySides = 0;
    };
    const Case cases[] = {
        {"plain box", BoxMap(), 6},
        {"comment lines", "// entity 0\n{\n\"classname\" \"worldspawn\"\n// brush 0\n" + Brush(box) + "}\n",
         6},
        {"CR LF line ends", crlf, 6},
        {"blank lines", "\n\n{\n\n\"classname\" \"worldspawn\"\n\n" + Brush(box) + "\n}\n", 6},
        {"brace with a trailing blank is no brace", WorldMap({"{ \n" + Brush(box).substr(2)}), 0},
        {"second entity never read",
         WorldMap({Brush(box)}, "{\n\"classname\" \"func_group\"\n" +
                                    Brush(BoxLines({100, 0, 0, 164, 64, 64}, "x/y")) + "}\n"),
         6},
        {"nothing after the world entity's brace",
         WorldMap({Brush(box)}, Brush(BoxLines({100, 0, 0, 164, 64, 64}, "x/y"))), 6},
        {"first entity is not the world", "{\n\"classname\" \"light\"\n}\n" + WorldMap({Brush(box)}), 0},
        {"classname without quotes", "{\nclassname worldspawn\n" + Brush(box) + "}\n", 0},
        {"patch ignored", WorldMap({patch, Brush(box)}), 6},
        {"tab-separated top line skipped: only the bottom stays closed", WorldMap({Brush(tabbedTop)}), 1},
        {"face line containing // dropped whole", WorldMap({Brush(slashedTop)}), 1},
        {"brush with too many face lines skipped", WorldMap({Brush(many), Brush(box)}), 6, 1},
        {"unfinished entity", "{\n\"classname\" \"worldspawn\"\n" + Brush(box), 0},
        {"empty file", "", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        const TLevelMap map = LoadText(c.Text);
        EXPECT_TRUE(map.Loaded);
        EXPECT_EQ(map.FaceCount, c.Faces);
        EXPECT_EQ(map.Faces.size(), static_cast<std::size_t>(c.Faces));
        EXPECT_EQ(map.VertexCount, static_cast<std::int32_t>(map.Vertices.size()));
        EXPECT_EQ(map.BrushesWithTooManySides, c.TooManySides);
        EXPECT_EQ(map.BrushesOverWorkLimit, 0);
    }
}

namespace {

// A brush of n planes, all touching a sphere of radius 100 around (cx, 0, 0): every plane is a face.
std::vector<std::string> SphereBrush(float cx, int n) {
    std::vector<std::string> lines;
    for (int i = 0; i < n; ++i) {
        const double z = 1.0 - 2.0 * (i + 0.5) / n, r = std::sqrt(1.0 - z * z), phi = i * 2.399963229728653;
        const double nx = r * std::cos(phi), ny = r * std::sin(phi), nz = z;
        const double a[3] = {std::fabs(nz) < 0.9 ? 0.0 : 1.0, 0.0, std::fabs(nz) < 0.9 ? 1.0 : 0.0};
        double u[3] = {a[1] * nz - a[2] * ny, a[2] * nx - a[0] * nz, a[0] * ny - a[1] * nx};
        const double ul = std::sqrt(u[0] * u[0] + u[1] * u[1] + u[2] * u[2]);
        for (double& c : u)
            c /= ul;
        const double v[3] = {ny * u[2] - nz * u[1], nz * u[0] - nx * u[2], nx * u[1] - ny * u[0]};
        const double p[3] = {static_cast<double>(cx) + nx * 100, ny * 100, nz * 100};
        auto at = [&](double su, double sv) {
            return std::array<float, 3>{static_cast<float>(p[0] + u[0] * su + v[0] * sv),
                                        static_cast<float>(p[1] + u[1] * su + v[1] * sv),
                                        static_cast<float>(p[2] + u[2] * su + v[2] * sv)};
        };
        lines.push_back(FaceLine(at(0, 0), at(0, 50), at(50, 0), "test/sphere"));
    }
    return lines;
}

} // namespace

TEST(MapReader, BrushesBeyondTheWorkLimitAreLeftOutAndCounted) {
    // One brush of 150 faces fits the limit; many of them do not: the ones past it are left out whole and
    // counted, the small box after them is still read (it needs few tests).
    const TLevelMap one = LoadText(WorldMap({Brush(SphereBrush(0, 150))}));
    EXPECT_EQ(one.BrushesOverWorkLimit, 0);
    EXPECT_EQ(one.FaceCount, 150);
    const std::uint64_t perBrush = std::uint64_t{150} * 149 * 148 / 6 * 150;
    const int fitting = static_cast<int>(MapMaxPlaneTests / perBrush);
    std::vector<std::string> brushes;
    for (int b = 0; b < fitting + 3; ++b)
        brushes.push_back(Brush(SphereBrush(static_cast<float>(300 * b), 150)));
    brushes.push_back(Brush(BoxLines({0, 0, 0, 64, 64, 64}, "x/y")));
    const TLevelMap many = LoadText(WorldMap(brushes));
    EXPECT_EQ(many.BrushesOverWorkLimit, 3);
    EXPECT_EQ(many.FaceCount, 150 * fitting + 6);
    TMD3 md3;
    TMapConvertResult result;
    ASSERT_TRUE(many.ConvertToMD3(md3, &result));
    EXPECT_EQ(result.BrushesOverWorkLimit, 3);
    // The spheres stand beyond the MD3 range and need more than one surface, each with a note of its own.
    const std::string status = MapConvertStatusText(result);
    EXPECT_EQ(status.rfind("MAP loaded and converted to MD3 (model clamped: ", 0), 0u) << status;
    EXPECT_NE(
        status.find(" (3 brushes left out: the map's brushes need too many corner tests) (1 texture split"),
        std::string::npos)
        << status;
}

TEST(MapReader, BlankLinesAreNotKept) {
    // Two million blank lines before the world entity: read as lines of the text, never stored.
    const std::string text = std::string(2'000'000, '\n') + BoxMap();
    std::uint64_t requested = 0;
    {
        testsupport::TAllocationCounter counter;
        const TLevelMap map = LoadText(text);
        EXPECT_EQ(map.FaceCount, 6);
        requested = counter.Bytes();
    }
    EXPECT_LT(requested, std::uint64_t{1} << 20);
}

TEST(MapReader, LoadFromFileSetsNameAndClears) {
    testsupport::TempDir dir;
    const std::string file = dir.File("house.map");
    const std::string text = BoxMap();
    testsupport::WriteBytes(file, std::vector<std::uint8_t>(text.begin(), text.end()));
    TLevelMap map;
    ASSERT_TRUE(map.LoadFromFile(file));
    EXPECT_TRUE(map.Loaded);
    EXPECT_EQ(map.MapName, "house");
    EXPECT_EQ(map.FaceCount, 6);
    EXPECT_EQ(map.VertexCount, 24);
    EXPECT_EQ(map.TextureCount, 6); // one entry per face line: no file of that name is located

    EXPECT_FALSE(map.LoadFromFile(dir.File("missing.v2.map")));
    EXPECT_EQ(map.LoadError(), "the file does not exist");
    EXPECT_FALSE(map.Loaded);
    EXPECT_EQ(map.MapName, "missing.v2");
    EXPECT_EQ(map.FaceCount, 0);
    EXPECT_TRUE(map.Faces.empty());
    EXPECT_TRUE(map.Vertices.empty());
    EXPECT_TRUE(map.Textures.empty());

    // A folder is no map; a later read clears the reason.
    EXPECT_FALSE(map.LoadFromFile(dir.Path()));
    EXPECT_EQ(map.LoadError(), "not a regular file");
    ASSERT_TRUE(map.LoadFromFile(file));
    EXPECT_EQ(map.LoadError(), "");
}

// A map point (X, Y, Z) lies at (-X, Y, -Z); every face normal points out of the brush.
TEST(MapReader, BoxCornersAreMirroredAndNormalsPointOut) {
    const TLevelMap map = LoadText(BoxMap());
    ASSERT_EQ(map.FaceCount, 6);
    ASSERT_EQ(map.VertexCount, 24);
    bool farCorner = false;
    const TVector centre{-32, 64, -16};
    for (const TMapFace& f : map.Faces) {
        EXPECT_EQ(f.VertexCount, 4);
        EXPECT_EQ(f.TextureName, "base/wall");
        for (int k = 0; k < f.VertexCount; ++k) {
            const TMapVertex& v = map.Vertices[static_cast<std::size_t>(f.FirstVertex + k)];
            bool corner = false;
            for (float x : {0.0f, -64.0f})
                for (float y : {0.0f, 128.0f})
                    for (float z : {0.0f, -32.0f})
                        corner = corner || VectorEquals(v.Position, {x, y, z});
            EXPECT_TRUE(corner) << v.Position.X << " " << v.Position.Y << " " << v.Position.Z;
            farCorner = farCorner || VectorEquals(v.Position, {-64, 128, -32});
            EXPECT_GT(VectorDot(f.Normal, VectorSub(v.Position, centre)), 0.0f);
            EXPECT_EQ(v.Normal.X, f.Normal.X);
            EXPECT_EQ(v.Normal.Y, f.Normal.Y);
            EXPECT_EQ(v.Normal.Z, f.Normal.Z);
        }
    }
    EXPECT_TRUE(farCorner); // the map point (64, 128, 32)
}

// The corners of each face come out in order around the face (each next corner shares an edge).
TEST(MapReader, SortWindingOrdersAShuffledPolygon) {
    TVectorList square{{0, 0, 0}, {1, 1, 0}, {1, 0, 0}, {0, 1, 0}};
    EXPECT_TRUE(SortWinding(square, {0, 0, 1}));
    for (std::size_t i = 0; i < 4; ++i) {
        const TVector d = VectorSub(square[(i + 1) % 4], square[i]);
        EXPECT_NEAR(VectorLength(d), 1.0f, 1e-6f) << i; // an edge, not a diagonal
    }
    TVectorList again = square;
    EXPECT_FALSE(SortWinding(again, {0, 0, 1}));
}

TEST(MapReader, HasPointToleranceIsStrict) {
    const TVectorList pts{{1, 2, 3}};
    EXPECT_TRUE(HasPoint(pts, {1.00009f, 2, 3}));
    EXPECT_TRUE(HasPoint(pts, {1, 1.99995f, 3.00005f}));
    EXPECT_FALSE(HasPoint(pts, {1, 2, 3.0002f}));
    EXPECT_FALSE(HasPoint({}, {1, 2, 3}));
}

// The texture axes turn about the normal, which the rotation matrix normalises with the processor's estimate.
// The matrix holds the axis squared times 1 - cos (up to 2) and once times the sine: a unit texture axis
// takes the estimate's error less than five times.
constexpr float AxisTolerance = RsqrtTolerance(1.0f, 5);

TEST(MapReader, TextureAxes) {
    struct Case {
        TVector Normal;
        float Rotation;
        TVector U, V;
    };
    const Case cases[] = {
        {{1, 0, 0}, 0, {0, 1, 0}, {0, 0, -1}},     // dominant X
        {{0, 0, 1}, 0, {-1, 0, 0}, {0, 1, 0}},     // dominant Z: turned by -90
        {{0, 1, 0}, 0, {1, 0, 0}, {0, 0, -1}},     // dominant Y, positive: U negated
        {{0, -1, 0}, 0, {1, 0, 0}, {0, 0, -1}},    // dominant Y, negative
        {{1, 0, 0}, 90, {0, 0, -1}, {0, -1, 0}},   // rotated about the normal
        {{0, 0, 1e-7f}, 0, {0, 1, 0}, {0, 0, -1}}, // tiny components count as 0 (then a tie: Z)
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.Normal.X << " " << c.Normal.Y << " " << c.Normal.Z << " r" << c.Rotation);
        TMapPlane p;
        p.Normal = c.Normal;
        p.Rotation = c.Rotation;
        ComputeTextureAxes(p);
        EXPECT_NEAR(p.UAxis.X, c.U.X, AxisTolerance);
        EXPECT_NEAR(p.UAxis.Y, c.U.Y, AxisTolerance);
        EXPECT_NEAR(p.UAxis.Z, c.U.Z, AxisTolerance);
        EXPECT_NEAR(p.VAxis.X, c.V.X, AxisTolerance);
        EXPECT_NEAR(p.VAxis.Y, c.V.Y, AxisTolerance);
        EXPECT_NEAR(p.VAxis.Z, c.V.Z, AxisTolerance);
    }
}

// Texture coordinates of corresponding corners of the same box written with different face-line tails.
std::vector<std::pair<float, float>> BoxTexCoords(const std::string& tail) {
    const TLevelMap map = LoadText(BoxMap("base/wall", tail));
    std::vector<std::pair<float, float>> st;
    for (const TMapVertex& v : map.Vertices)
        st.emplace_back(v.S, v.T);
    return st;
}

TEST(MapReader, TextureParameters) {
    const auto plain = BoxTexCoords("0 0 0 1 1");
    ASSERT_EQ(plain.size(), 24u);
    // Missing offsets, rotation and scales read as 0, 0, 0, 1, 1; a scale written as 0 reads as 1.
    EXPECT_EQ(BoxTexCoords(""), plain);
    EXPECT_EQ(BoxTexCoords("0 0 0 0 0 0 0 0"), plain);
    EXPECT_EQ(BoxTexCoords("0 0 0 x y"), plain);

    const auto half = BoxTexCoords("0 0 0 0.5 0.5");
    const auto shiftedX = BoxTexCoords("256 0 0 1 1");
    const auto shiftedY = BoxTexCoords("0 256 0 1 1");
    for (std::size_t i = 0; i < plain.size(); ++i) {
        SCOPED_TRACE(i);
        // S = 1 - (p.U / 256 / scaleX - offsetX / 256): half the scale doubles the step from 1.
        EXPECT_NEAR(1.0f - half[i].first, 2.0f * (1.0f - plain[i].first), 1e-5f);
        EXPECT_NEAR(1.0f - half[i].second, 2.0f * (1.0f - plain[i].second), 1e-5f);
        // An offset of a whole texture shifts by one; Y's offset is read with its sign inverted.
        EXPECT_NEAR(shiftedX[i].first, plain[i].first + 1.0f, 1e-5f);
        EXPECT_EQ(shiftedX[i].second, plain[i].second);
        EXPECT_NEAR(shiftedY[i].second, plain[i].second + 1.0f, 1e-5f);
        EXPECT_EQ(shiftedY[i].first, plain[i].first);
    }
    // The top face (normal (0, 0, -1) in converted space, U = (1, 0, 0), V = (0, 1, 0) there) at the corner
    // (-64, 128, -32): S = 1 - (-64 / 256), T = 1 - (128 / 256). The axes come from a normal normalised twice
    // (the plane's, then the rotation's): their error, on a corner 147 units out, over 256.
    const TLevelMap map = LoadText(BoxMap("base/wall", "0 0 0 1 1"));
    const float tol = RsqrtTolerance(147.0f / 256.0f, 10);
    bool found = false;
    for (int k = 0; k < 4; ++k) {
        const TMapVertex& v = map.Vertices[static_cast<std::size_t>(k)];
        if (!VectorEquals(v.Position, {-64, 128, -32})) continue;
        found = true;
        EXPECT_NEAR(v.S, 1.25f, tol);
        EXPECT_NEAR(v.T, 0.5f, tol);
    }
    EXPECT_TRUE(found);
    // A texture rotation turns the axes: a quarter turn on the top face swaps the roles of X and Y.
    const TLevelMap turned = LoadText(BoxMap("base/wall", "0 0 90 1 1"));
    EXPECT_NE(turned.Vertices[0].S, map.Vertices[0].S);
}

// Planes written with coordinates near the float limit have no usable normal (their edges overflow): their
// intersections are not points and form no corner, so such a brush cannot pile up corners.
TEST(MapReader, OverflowingPlanesGiveNoCorners) {
    std::vector<std::pair<float, float>> polygon;
    for (int i = 0; i < 24; ++i) {
        const double a = 2.0 * 3.14159265358979 * i / 24;
        polygon.emplace_back(static_cast<float>(64 * std::cos(a)), static_cast<float>(64 * std::sin(a)));
    }
    const TLevelMap map = LoadText(WorldMap(
        {Brush(PrismLines(polygon, -3e38f, 3e38f, "a/b", "a/b", "a/b")), Brush(BoxLines(UnitBox, "a/c"))}));
    EXPECT_EQ(map.FaceCount, 6); // only the box
    EXPECT_EQ(map.VertexCount, 24);
    for (const TMapVertex& v : map.Vertices)
        EXPECT_TRUE(std::isfinite(v.Position.X) && std::isfinite(v.Position.Y) &&
                    std::isfinite(v.Position.Z));
}

// A face line without a texture name still forms a face; its coordinates are (0, 0).
TEST(MapReader, MissingTextureName) {
    std::vector<std::string> box = BoxLines(UnitBox, "base/wall");
    box[Top] = FaceLine({0, 0, 32}, {0, 128, 32}, {64, 128, 32}, "", "");
    const TLevelMap map = LoadText(WorldMap({Brush(box)}));
    ASSERT_EQ(map.FaceCount, 6);
    EXPECT_EQ(map.Faces[0].TextureName, "");
    for (int k = 0; k < 4; ++k) {
        EXPECT_EQ(map.Vertices[static_cast<std::size_t>(k)].S, 0.0f);
        EXPECT_EQ(map.Vertices[static_cast<std::size_t>(k)].T, 0.0f);
    }
}

// A texture file found by the texture manager is entered once; the entry is looked up by the located name.
class TLocateAll : public ITextureLoader {
  public:
    bool FindImageFile(std::string&) override { return true; }
    bool ImageSize(const std::string&, std::string&, std::int32_t&, std::int32_t&) override { return false; }
    std::uint32_t LoadTextureWithGamma(const std::string&, float) override { return 0; }
    bool TextureHasAlpha(std::uint32_t) override { return false; }
    void DeleteTexture(std::uint32_t) override {}
};

TEST(MapReader, TextureTableSharesLocatedFiles) {
    TLocateAll loader;
    TLevelMap map;
    map.TextureLoader = &loader;
    map.LoadFromText("t.map",
                     WorldMap({Brush(BoxLines(UnitBox, {"a/x", "a/x", "a/y", "a/x", "a/y", "a/x"}))}));
    ASSERT_EQ(map.TextureCount, 2);
    EXPECT_EQ(map.Textures[0].Name, "a/x");
    EXPECT_EQ(map.Textures[1].Name, "a/y");
    EXPECT_EQ(map.Textures[1].Width, 256);
    EXPECT_EQ(map.Textures[1].Height, 256);
    for (const TMapFace& f : map.Faces)
        EXPECT_EQ(map.Textures[static_cast<std::size_t>(f.TextureIndex)].Name, f.TextureName);
    EXPECT_EQ(map.FindMapTexture("a/y"), 1);
    EXPECT_EQ(map.FindMapTexture("a/z"), -1);
}

} // namespace
