// Conversion of a map's polygons into an MD3 model: surfaces per texture, the split at the engines' limits,
// the surface limit, vertex packing, real maps.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <limits>
#include <set>

#include "support/MapTestMaps.h"
#include "mapimport/uMap.h"
#include "math/uCalc.h"
#include "models/uMD3.h"
#include "resources/uEngineProfiles.h"
#include "support/TestSupport.h"

using namespace tarvel;

using namespace maptest;

namespace {

const TBox UnitBox{0, 0, 0, 64, 128, 32};

// A grid of small boxes, each 2 units wide, placed 3 apart.
TBox GridBox(int i) {
    const auto x = static_cast<float>((i % 16) * 3);
    const auto y = static_cast<float>((i / 16) * 3);
    return {x, y, 0, x + 2, y + 2, 2};
}

// Converts and checks what every converted model must satisfy: within the limits split at, and surface names
// that stay distinct as the engine loads them (lower case, a trailing "_N" cut) and fit their field.
bool Convert(const TLevelMap& map, TMD3& md3, TMapConvertResult* result = nullptr,
             const TModelLimits* limits = nullptr) {
    const bool ok = map.ConvertToMD3(md3, result, limits);
    if (!ok) return false;
    const TModelLimits splitAt = limits ? *limits : MapDefaultLimits();
    std::set<std::string> engineNames;
    const THeader& h = md3.Header;
    EXPECT_TRUE(md3.IsMD3());
    EXPECT_EQ(h.Version, 15);
    EXPECT_EQ(h.NumFrames, 1);
    EXPECT_EQ(h.NumTags, 0);
    EXPECT_EQ(h.NumSkins, 0);
    EXPECT_EQ(h.Frames.size(), 1u);
    EXPECT_EQ(ArrayToName(h.Frames[0].Name), "Korb Convert");
    EXPECT_EQ(h.NumSurfaces, static_cast<std::int32_t>(h.Surfaces.size()));
    EXPECT_LE(h.NumSurfaces, 32);
    for (const TSurface& s : h.Surfaces) {
        EXPECT_EQ(s.NumFrames, 1);
        EXPECT_EQ(s.NumShaders, 1);
        if (splitAt.SurfaceMaxVerts > 0) {
            EXPECT_LE(s.NumVerts, splitAt.SurfaceMaxVerts);
        }
        if (splitAt.SurfaceMaxTriangles > 0) {
            EXPECT_LE(s.NumTriangles, splitAt.SurfaceMaxTriangles);
        }
        const std::string name = ArrayToName(s.Name);
        EXPECT_LT(name.size(), 64u);
        EXPECT_TRUE(engineNames.insert(EngineSurfaceName(name, true)).second) << name;
        EXPECT_EQ(s.Vertices.size(), static_cast<std::size_t>(s.NumVerts));
        EXPECT_EQ(s.TexCoords.size(), static_cast<std::size_t>(s.NumVerts));
        EXPECT_EQ(s.Triangles.size(), static_cast<std::size_t>(s.NumTriangles));
        for (const TMD3Triangle& t : s.Triangles)
            for (std::int32_t i : t.Indexes) {
                EXPECT_GE(i, 0);
                EXPECT_LT(i, s.NumVerts);
            }
    }
    return true;
}

// A loaded map holding one face with the given corners, as polygon building leaves it.
TLevelMap OneFace(const std::vector<TVector>& corners) {
    TLevelMap map;
    map.Loaded = true;
    map.Faces.push_back({UnitZ(), static_cast<std::int32_t>(corners.size()), 0, 0, "a/b"});
    map.FaceCount = 1;
    for (const TVector& c : corners) {
        TMapVertex v;
        v.Normal = UnitZ();
        v.Position = c;
        map.Vertices.push_back(v);
    }
    map.VertexCount = static_cast<std::int32_t>(corners.size());
    map.AddMapTexture("a/b", 256, 256);
    return map;
}

TVector Decoded(const TMD3Vertex& v) {
    return {static_cast<float>(v.X) / 64.0f, static_cast<float>(v.Y) / 64.0f,
            static_cast<float>(v.Z) / 64.0f};
}

TEST(MapConvert, OneBoxGivesOneSurfaceOfTwelveTriangles) {
    const TLevelMap map = LoadText(WorldMap({Brush(BoxLines(UnitBox, "base/wall"))}), "C:\\maps\\house.map");
    TMD3 md3;
    TMapConvertResult result;
    ASSERT_TRUE(Convert(map, md3, &result));
    EXPECT_TRUE(result.Message.empty());
    EXPECT_EQ(result.ClampedCoordinates, 0);
    EXPECT_EQ(MapConvertStatusText(result), "MAP loaded and converted to MD3");
    const THeader& h = md3.Header;
    EXPECT_EQ(ArrayToName(h.Name), "Korb_Converted_From_Map_house");
    EXPECT_EQ(h.Flags, 0);
    ASSERT_EQ(h.NumSurfaces, 1);
    const TSurface& s = h.Surfaces[0];
    EXPECT_EQ(ArrayToName(s.Name), "surface0");
    EXPECT_EQ(std::memcmp(s.Ident, "IDP3", 4), 0);
    EXPECT_EQ(s.Flags, 0);
    ASSERT_EQ(s.Shaders.size(), 1u);
    EXPECT_EQ(ArrayToName(s.Shaders[0].Name), "textures/base/wall");
    EXPECT_EQ(s.Shaders[0].Index, 0);
    ASSERT_EQ(s.NumVerts, 24); // no corner is shared between faces
    ASSERT_EQ(s.NumTriangles, 12);
    for (std::int32_t f = 0; f < 6; ++f) {
        const TMD3Triangle& a = s.Triangles[static_cast<std::size_t>(2 * f)];
        const TMD3Triangle& b = s.Triangles[static_cast<std::size_t>(2 * f + 1)];
        const std::int32_t v = 4 * f;
        EXPECT_EQ(a.Indexes[0], v + 2);
        EXPECT_EQ(a.Indexes[1], v + 1);
        EXPECT_EQ(a.Indexes[2], v);
        EXPECT_EQ(b.Indexes[0], v);
        EXPECT_EQ(b.Indexes[1], v + 3);
        EXPECT_EQ(b.Indexes[2], v + 2);
    }
    bool farCorner = false;
    for (std::size_t i = 0; i < 24; ++i) {
        const TMapVertex& mv = map.Vertices[i];
        const TMD3Vertex& v = s.Vertices[i];
        EXPECT_TRUE(VectorEquals(Decoded(v), mv.Position)) << i;
        EXPECT_EQ(v.Normal, EncodeNormal(mv.Normal));
        EXPECT_EQ(s.TexCoords[i].S, mv.S);
        EXPECT_EQ(s.TexCoords[i].T, 1.0f - mv.T);
        farCorner = farCorner || (v.X == -4096 && v.Y == 8192 && v.Z == -2048); // map point (64, 128, 32)
    }
    EXPECT_TRUE(farCorner);
    const TMD3Frame& fr = h.Frames[0];
    EXPECT_TRUE(VectorEquals(fr.BoundsMin, {-64, 0, -32}));
    EXPECT_TRUE(VectorEquals(fr.BoundsMax, {0, 128, 0}));
    EXPECT_TRUE(VectorEquals(fr.LocalOrigin, {-32, 64, -16}));
    EXPECT_NEAR(fr.Radius, std::sqrt(64.0f * 64 + 128 * 128 + 32 * 32) / 2, 1e-3f);
}

// Faces of five and six corners are fans over their own corners, wound like the four-corner faces.
TEST(MapConvert, PolygonFacesAreFans) {
    const std::vector<std::pair<float, float>> hexagon{{64, 0},  {32, 55},   {-32, 55},
                                                       {-64, 0}, {-32, -55}, {32, -55}};
    const std::vector<std::pair<float, float>> pentagon{{0, 0}, {8, 0}, {10, 6}, {4, 10}, {-2, 6}};
    const TLevelMap map = LoadText(
        WorldMap({Brush(PrismLines(hexagon, 0, 16, "a/side", "a/cap", "a/cap")),
                  Brush(PrismLines(pentagon, 100, 104, "common/caulk", "a/penta", "common/caulk"))}));
    TMD3 md3;
    ASSERT_TRUE(Convert(map, md3));
    ASSERT_EQ(md3.Header.NumSurfaces, 3);
    const TSurface& side = md3.Header.Surfaces[0];
    const TSurface& cap = md3.Header.Surfaces[1];
    const TSurface& penta = md3.Header.Surfaces[2];
    EXPECT_EQ(ArrayToName(cap.Shaders[0].Name), "textures/a/cap");
    EXPECT_EQ(side.NumVerts, 24);
    EXPECT_EQ(side.NumTriangles, 12);
    EXPECT_EQ(cap.NumVerts, 12);
    EXPECT_EQ(cap.NumTriangles, 8); // two hexagons, four triangles each
    EXPECT_EQ(penta.NumVerts, 5);
    EXPECT_EQ(penta.NumTriangles, 3);

    // The fan covers each cap exactly, and every triangle faces the same way relative to its face normal.
    const auto area = [](const std::vector<std::pair<float, float>>& p) {
        float a = 0;
        for (std::size_t i = 0; i < p.size(); ++i) {
            const auto [x0, y0] = p[i];
            const auto [x1, y1] = p[(i + 1) % p.size()];
            a += x0 * y1 - x1 * y0;
        }
        return a / 2;
    };
    int against = 0, along = 0;
    for (const TSurface* s : {&side, &cap, &penta}) {
        float total = 0;
        for (const TMD3Triangle& t : s->Triangles) {
            const TVector a = Decoded(s->Vertices[static_cast<std::size_t>(t.Indexes[0])]);
            const TVector b = Decoded(s->Vertices[static_cast<std::size_t>(t.Indexes[1])]);
            const TVector c = Decoded(s->Vertices[static_cast<std::size_t>(t.Indexes[2])]);
            const TVector n = VectorCross(VectorSub(b, a), VectorSub(c, a));
            total += VectorLength(n) / 2;
            const float d =
                VectorDot(n, DecodeNormal(s->Vertices[static_cast<std::size_t>(t.Indexes[0])].Normal));
            (d > 0 ? along : against) += 1;
        }
        if (s == &cap) {
            EXPECT_NEAR(total, 2 * area(hexagon), 2.0f);
        } else if (s == &penta) {
            EXPECT_NEAR(total, area(pentagon), 0.2f);
        }
    }
    EXPECT_TRUE(along == 0 || against == 0) << along << " along, " << against << " against";
}

TEST(MapConvert, ToolTexturesMakeNoGeometry) {
    TMD3 md3;
    const TLevelMap topCaulk = LoadText(WorldMap({Brush(BoxLines(
        UnitBox, {"common/caulk", "base/wall", "base/wall", "base/wall", "base/wall", "base/wall"}))}));
    ASSERT_TRUE(Convert(topCaulk, md3));
    ASSERT_EQ(md3.Header.NumSurfaces, 1);
    EXPECT_EQ(md3.Header.Surfaces[0].NumVerts, 20);
    EXPECT_EQ(md3.Header.Surfaces[0].NumTriangles, 10);

    const TLevelMap allCaulk = LoadText(WorldMap({Brush(BoxLines(UnitBox, "common/caulk"))}));
    ASSERT_TRUE(Convert(allCaulk, md3));
    EXPECT_EQ(md3.Header.NumSurfaces, 0);
    // Without surfaces the bounds keep their initial values.
    const TMD3Frame& fr = md3.Header.Frames[0];
    EXPECT_EQ(fr.BoundsMin.X, 3.3e38f);
    EXPECT_EQ(fr.BoundsMax.Z, -std::numeric_limits<float>::infinity());
    EXPECT_FALSE(md3.SaveToMemory().empty());
}

// Names are grouped without regard to case, keeping the first form; a surface takes the faces written exactly
// so.
TEST(MapConvert, TextureNamesGroupedCaseInsensitively) {
    const TLevelMap map = LoadText(
        WorldMap({Brush(BoxLines(UnitBox, "base/a")), Brush(BoxLines({100, 0, 0, 164, 64, 64}, "BASE/A")),
                  Brush(BoxLines({200, 0, 0, 264, 64, 64}, "base/b"))}));
    TMD3 md3;
    ASSERT_TRUE(Convert(map, md3));
    ASSERT_EQ(md3.Header.NumSurfaces, 2);
    EXPECT_EQ(ArrayToName(md3.Header.Surfaces[0].Shaders[0].Name), "textures/base/a");
    EXPECT_EQ(md3.Header.Surfaces[0].NumVerts, 24);
    EXPECT_EQ(ArrayToName(md3.Header.Surfaces[1].Name), "surface1");
    EXPECT_EQ(ArrayToName(md3.Header.Surfaces[1].Shaders[0].Name), "textures/base/b");
}

TEST(MapConvert, SurfaceLimit) {
    for (int count : {32, 33}) {
        SCOPED_TRACE(count);
        std::vector<std::string> brushes;
        for (int i = 0; i < count; ++i)
            brushes.push_back(Brush(BoxLines(GridBox(i), "t/" + std::to_string(i))));
        const TLevelMap map = LoadText(WorldMap(brushes));
        TMD3 md3;
        TMapConvertResult result;
        const bool ok = Convert(map, md3, &result);
        EXPECT_EQ(ok, count == 32);
        if (ok) {
            EXPECT_EQ(md3.Header.NumSurfaces, 32);
            EXPECT_EQ(ArrayToName(md3.Header.Surfaces[31].Name), "surface31");
            EXPECT_EQ(result.Reason, "");
        } else {
            EXPECT_EQ(result.Message,
                      "MAX_SURFACES limit exceeded: 33 > 32\r\nToo many shaders/textures used..");
            EXPECT_EQ(result.Reason, "MAX_SURFACES limit exceeded: 33 > 32 (one surface per texture)");
            EXPECT_EQ(md3.Header.NumSurfaces, 0);
            EXPECT_TRUE(md3.Header.Surfaces.empty());
        }
    }
}

// 46 boxes of one texture: 1104 corners (none shared between faces), 552 triangles.
std::string BigTextureMap(const std::vector<std::string>& more = {}) {
    std::vector<std::string> brushes;
    for (int i = 0; i < 46; ++i)
        brushes.push_back(Brush(BoxLines(GridBox(i), "base/wall")));
    for (const std::string& b : more)
        brushes.push_back(b);
    return WorldMap(brushes);
}

// Every triangle of the model, in order over its surfaces, as its corners store them (position, normal,
// texture coordinates) with its shader: what a split must keep of the unsplit model.
std::vector<std::string> TriangleCorners(const TMD3& md3) {
    std::vector<std::string> out;
    for (const TSurface& s : md3.Header.Surfaces)
        for (const TMD3Triangle& t : s.Triangles) {
            std::string line = ArrayToName(s.Shaders[0].Name);
            for (const std::int32_t i : t.Indexes) {
                const TMD3Vertex& v = s.Vertices[static_cast<std::size_t>(i)];
                const TMD3TexCoord& c = s.TexCoords[static_cast<std::size_t>(i)];
                line += " (" + std::to_string(v.X) + " " + std::to_string(v.Y) + " " + std::to_string(v.Z) +
                        " n" + std::to_string(v.Normal) + " " + std::to_string(c.S) + " " +
                        std::to_string(c.T) + ")";
            }
            out.push_back(line);
        }
    return out;
}

// Checks that split holds the triangles of whole, in the same order, and that each piece stores every corner
// it uses once (a corner shared inside a piece stays shared).
void ExpectSameTriangles(const TMD3& whole, const TMD3& split) {
    EXPECT_EQ(TriangleCorners(split), TriangleCorners(whole));
    for (const TSurface& s : split.Header.Surfaces) {
        std::set<std::int32_t> used;
        for (const TMD3Triangle& t : s.Triangles)
            used.insert(std::begin(t.Indexes), std::end(t.Indexes));
        EXPECT_EQ(used.size(), static_cast<std::size_t>(s.NumVerts)) << ArrayToName(s.Name);
    }
}

// A texture whose polygons need more than one surface for one engine and not for another, split at each
// engine's limits; without limits given, at the lower ET ones.
TEST(MapConvert, ATextureIsSplitAtTheEnginesLimits) {
    const TLevelMap map = LoadText(BigTextureMap());
    const TModelLimits none;
    TMD3 whole;
    ASSERT_TRUE(Convert(map, whole, nullptr, &none));
    ASSERT_EQ(whole.Header.NumSurfaces, 1);
    ASSERT_EQ(whole.Header.Surfaces[0].NumVerts, 1104);

    struct TCase {
        const char* Engine; // nullptr: no limits given
        std::vector<std::int32_t> Verts;
        std::string Note;
    };
    const TCase cases[] = {
        {nullptr,
         {1024, 80},
         " (1 texture split into 2 surfaces at the engine's limit of 1024 vertices and 2049 "
         "triangles per surface)"},
        {"et",
         {1024, 80},
         " (1 texture split into 2 surfaces at the engine's limit of 1024 vertices and 2049 "
         "triangles per surface)"},
        {"etlegacy", {1104}, ""},
        {"q3",
         {996, 108},
         " (1 texture split into 2 surfaces at the engine's limit of 999 vertices and 1999 "
         "triangles per surface)"},
        {"rtcw",
         {996, 108},
         " (1 texture split into 2 surfaces at the engine's limit of 999 vertices and 1999 "
         "triangles per surface)"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Engine ? c.Engine : "default");
        const TEngineProfile* profile = c.Engine ? FindEngineProfile(c.Engine) : nullptr;
        TMD3 md3;
        TMapConvertResult result;
        ASSERT_TRUE(Convert(map, md3, &result, profile ? &profile->Limits : nullptr));
        std::vector<std::int32_t> verts;
        for (const TSurface& s : md3.Header.Surfaces) {
            verts.push_back(s.NumVerts);
            EXPECT_EQ(s.NumTriangles * 2, s.NumVerts); // whole faces: 4 corners, 2 triangles
        }
        EXPECT_EQ(verts, c.Verts);
        if (c.Verts.size() > 1) {
            EXPECT_EQ(ArrayToName(md3.Header.Surfaces[0].Name), "surface0.1");
            EXPECT_EQ(ArrayToName(md3.Header.Surfaces[1].Name), "surface0.2");
        } else {
            EXPECT_EQ(ArrayToName(md3.Header.Surfaces[0].Name), "surface0");
        }
        EXPECT_EQ(result.SplitTextures, c.Verts.size() > 1 ? 1 : 0);
        EXPECT_EQ(MapConvertStatusText(result), "MAP loaded and converted to MD3" + c.Note);
        ExpectSameTriangles(whole, md3);
        // The bounds cover every piece.
        EXPECT_TRUE(VectorEquals(md3.Header.Frames[0].BoundsMin, whole.Header.Frames[0].BoundsMin));
        EXPECT_TRUE(VectorEquals(md3.Header.Frames[0].BoundsMax, whole.Header.Frames[0].BoundsMax));
    }
}

// A loaded map of one texture whose faces have the given corner counts; every corner has a position and
// texture coordinates of its own. sharedTriangles more faces all use the corners of the first three.
TLevelMap FacesMap(const std::vector<std::int32_t>& corners, std::int32_t sharedTriangles = 0) {
    TLevelMap map;
    map.Loaded = true;
    const auto corner = [&map] {
        const auto i = static_cast<float>(map.Vertices.size());
        TMapVertex v;
        v.Normal = UnitZ();
        v.Position = {i * 0.04f, 0.5f * static_cast<float>(map.Vertices.size() % 7), 0};
        v.S = i;
        v.T = -i;
        map.Vertices.push_back(v);
    };
    if (sharedTriangles > 0)
        for (int k = 0; k < 3; ++k)
            corner();
    for (std::int32_t t = 0; t < sharedTriangles; ++t)
        map.Faces.push_back({UnitZ(), 3, 0, 0, "a/b"});
    for (const std::int32_t n : corners) {
        map.Faces.push_back({UnitZ(), n, static_cast<std::int32_t>(map.Vertices.size()), 0, "a/b"});
        for (std::int32_t k = 0; k < n; ++k)
            corner();
    }
    map.FaceCount = static_cast<std::int32_t>(map.Faces.size());
    map.VertexCount = static_cast<std::int32_t>(map.Vertices.size());
    map.AddMapTexture("a/b", 256, 256);
    return map;
}

// A piece holds exactly the limit: faces up to a profile's vertex limit and one triangle more, and one shared
// triangle a face more than its triangle limit, each give a full piece and a piece of one triangle.
TEST(MapConvert, PiecesHoldExactlyTheLimit) {
    const TModelLimits none;
    for (const TEngineProfile& profile : EngineProfiles()) {
        SCOPED_TRACE(profile.Key);
        const TModelLimits& l = profile.Limits;
        // Triangles and one face of 3 to 5 corners up to the vertex limit, then one triangle.
        const std::int32_t last = 3 + (l.SurfaceMaxVerts % 3);
        std::vector<std::int32_t> corners(static_cast<std::size_t>((l.SurfaceMaxVerts - last) / 3), 3);
        corners.push_back(last);
        corners.push_back(3);
        struct TCase {
            const char* What;
            TLevelMap Map;
            std::vector<std::pair<std::int32_t, std::int32_t>> Pieces; // vertices, triangles
        };
        const TCase cases[] = {
            {"vertices",
             FacesMap(corners),
             {{l.SurfaceMaxVerts, static_cast<std::int32_t>(corners.size()) - 2 + last - 2}, {3, 1}}},
            {"triangles", FacesMap({}, l.SurfaceMaxTriangles + 1), {{3, l.SurfaceMaxTriangles}, {3, 1}}},
        };
        for (const TCase& c : cases) {
            SCOPED_TRACE(c.What);
            TMD3 whole, md3;
            ASSERT_TRUE(Convert(c.Map, whole, nullptr, &none));
            ASSERT_TRUE(Convert(c.Map, md3, nullptr, &l));
            std::vector<std::pair<std::int32_t, std::int32_t>> pieces;
            for (const TSurface& s : md3.Header.Surfaces)
                pieces.emplace_back(s.NumVerts, s.NumTriangles);
            EXPECT_EQ(pieces, c.Pieces);
            ExpectSameTriangles(whole, md3);
        }
    }
}

// A face that no surface of the limits can hold whole is split between its triangles; limits that cannot
// hold one triangle are refused.
TEST(MapConvert, AFaceBeyondTheLimitIsSplitBetweenItsTriangles) {
    const TLevelMap map = FacesMap({6, 3}); // a hexagon's fan of four triangles, then a triangle
    const TModelLimits none;
    TMD3 whole;
    ASSERT_TRUE(Convert(map, whole, nullptr, &none));
    struct TCase {
        std::int32_t MaxVerts, MaxTriangles;
        std::vector<std::pair<std::int32_t, std::int32_t>> Pieces; // vertices, triangles
    };
    const TCase cases[] = {
        {4, 0, {{4, 2}, {4, 2}, {3, 1}}}, // (2 1 0) (0 3 2) | (0 4 3) (0 5 4) | the triangle
        {3, 0, {{3, 1}, {3, 1}, {3, 1}, {3, 1}, {3, 1}}},
        {0, 3, {{5, 3}, {6, 2}}}, // the hexagon's last triangle and the next face share a piece
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.MaxVerts) + " / " + std::to_string(c.MaxTriangles));
        TModelLimits l;
        l.SurfaceMaxVerts = c.MaxVerts;
        l.SurfaceMaxTriangles = c.MaxTriangles;
        TMD3 md3;
        TMapConvertResult result;
        ASSERT_TRUE(Convert(map, md3, &result, &l));
        std::vector<std::pair<std::int32_t, std::int32_t>> pieces;
        for (const TSurface& s : md3.Header.Surfaces)
            pieces.emplace_back(s.NumVerts, s.NumTriangles);
        EXPECT_EQ(pieces, c.Pieces);
        EXPECT_EQ(result.SplitTextures, 1);
        EXPECT_EQ(result.SplitSurfaces, static_cast<std::int32_t>(c.Pieces.size()));
        ExpectSameTriangles(whole, md3);
    }

    TModelLimits two;
    two.SurfaceMaxVerts = 2;
    TMD3 md3;
    TMapConvertResult result;
    EXPECT_FALSE(map.ConvertToMD3(md3, &result, &two));
    EXPECT_EQ(result.Reason, "a surface limit of 2 vertices and 0 triangles cannot hold a triangle");
    EXPECT_EQ(md3.Header.NumSurfaces, 0);
}

// The surface limit counts the surfaces made: 30 textures and one split in two fit, 31 and one split do not
// (for ET: Legacy, which needs no split, they fit).
TEST(MapConvert, SurfaceLimitAfterTheSplit) {
    for (int small : {30, 31}) {
        SCOPED_TRACE(small);
        std::vector<std::string> brushes;
        for (int i = 0; i < small; ++i)
            brushes.push_back(Brush(BoxLines(GridBox(46 + i), "t/" + std::to_string(i))));
        const TLevelMap map = LoadText(BigTextureMap(brushes));
        TMD3 md3;
        TMapConvertResult result;
        const bool ok = Convert(map, md3, &result);
        EXPECT_EQ(ok, small == 30);
        if (ok) {
            ASSERT_EQ(md3.Header.NumSurfaces, 32);
            EXPECT_EQ(ArrayToName(md3.Header.Surfaces[1].Name), "surface0.2");
            EXPECT_EQ(ArrayToName(md3.Header.Surfaces[31].Name), "surface30");
            EXPECT_EQ(ArrayToName(md3.Header.Surfaces[31].Shaders[0].Name), "textures/t/29");
        } else {
            EXPECT_EQ(result.Message,
                      "MAX_SURFACES limit exceeded: 33 > 32\r\nToo many shaders/textures used..");
            EXPECT_EQ(result.Reason,
                      "MAX_SURFACES limit exceeded: 33 > 32 (32 textures, 1 of them split at the "
                      "engine's limit of 1024 vertices and 2049 triangles per surface)");
            EXPECT_TRUE(md3.Header.Surfaces.empty());
        }
        ASSERT_TRUE(Convert(map, md3, &result, &EngineProfile(TEngineProfileId::ETLegacy).Limits));
        EXPECT_EQ(md3.Header.NumSurfaces, small + 1);
    }
}

TEST(MapConvert, RefusedWhenNothingLoaded) {
    TMD3 md3;
    ASSERT_TRUE(md3.LoadFromFile(testsupport::Fixture("md3/bfg.md3")));
    const std::vector<std::uint8_t> before = md3.SaveToMemory();
    TLevelMap map;
    TMapConvertResult result;
    EXPECT_FALSE(map.ConvertToMD3(md3, &result));
    EXPECT_TRUE(result.Message.empty());
    EXPECT_EQ(result.Reason, "no map is loaded");
    EXPECT_EQ(md3.SaveToMemory(), before);
    EXPECT_FALSE(map.LoadFromFile("/nonexistent/folder/x.map"));
    EXPECT_FALSE(map.ConvertToMD3(md3, &result));
    EXPECT_EQ(md3.SaveToMemory(), before);
}

// Positions are stored in 1/64 units rounded to the nearest integer, ties to even; beyond the 16-bit range
// they are clamped and counted.
TEST(MapConvert, VertexPacking) {
    // -1/128 and -5/128 x 64 give -0.5 and -2.5, which round to 0 and -2. Corners met by plane intersections
    // carry the last digits of the planes' normals (the processor's reciprocal-square-root estimate), which
    // can move an exact tie either way: the ties are given as corners directly.
    const TLevelMap small = OneFace({{-0.0078125f, 0.0078125f, 0},
                                     {-0.0390625f, 0.0078125f, 0},
                                     {-0.0390625f, 0.0390625f, 0},
                                     {-0.0078125f, 0.0390625f, 0}});
    TMD3 md3;
    TMapConvertResult result;
    ASSERT_TRUE(Convert(small, md3, &result));
    EXPECT_EQ(result.ClampedCoordinates, 0);
    std::set<int> xs, ys;
    for (const TMD3Vertex& v : md3.Header.Surfaces[0].Vertices) {
        xs.insert(v.X);
        ys.insert(v.Y);
    }
    EXPECT_EQ(xs, (std::set<int>{-2, 0}));
    EXPECT_EQ(ys, (std::set<int>{0, 2}));

    // X from 500 to 600: -500 x 64 = -32000 fits, -600 x 64 does not.
    const TLevelMap big = LoadText(WorldMap({Brush(BoxLines({500, 0, 0, 600, 8, 8}, "a/b"))}));
    ASSERT_TRUE(Convert(big, md3, &result));
    EXPECT_EQ(result.ClampedCoordinates, 12); // the +X face's four corners and two on each face around it
    xs.clear();
    for (const TMD3Vertex& v : md3.Header.Surfaces[0].Vertices)
        xs.insert(v.X);
    EXPECT_EQ(xs, (std::set<int>{-32768, -32000}));
    EXPECT_NEAR(md3.Header.Frames[0].BoundsMin.X, -512.0f, 1e-3f);
    EXPECT_NE(MapConvertStatusText(result).find("clamped"), std::string::npos);
    EXPECT_EQ(MapConvertStatusText(result).rfind("MAP loaded and converted to MD3", 0), 0u);

    // Far outside the range: every coordinate clamped.
    const TLevelMap far =
        LoadText(WorldMap({Brush(BoxLines({-1e9f, -1e9f, -1e9f, 1e9f, 1e9f, 1e9f}, "a/b"))}));
    ASSERT_TRUE(Convert(far, md3, &result));
    EXPECT_EQ(result.ClampedCoordinates, 72);
    for (const TMD3Vertex& v : md3.Header.Surfaces[0].Vertices)
        for (const std::int16_t c : {v.X, v.Y, v.Z})
            EXPECT_TRUE(c == 32767 || c == -32768) << c;

    // Coordinates near the float limit overflow into infinities and NaN: the planes meet in no point, and the
    // model is empty.
    const TLevelMap huge =
        LoadText(WorldMap({Brush(BoxLines({-3e38f, -3e38f, -3e38f, 3e38f, 3e38f, 3e38f}, "a/b"))}));
    ASSERT_TRUE(Convert(huge, md3, &result));
    EXPECT_EQ(huge.FaceCount, 0);
    EXPECT_EQ(md3.Header.NumSurfaces, 0);
}

std::vector<std::string> MapFixtures() {
    auto files = testsupport::FilesWithExt(testsupport::Fixture("map"), ".map");
    for (const auto& f : testsupport::FilesWithExt(testsupport::ExtraFixturesDir(), ".map"))
        files.push_back(f);
    return files;
}

TEST(MapConvert, RealMapsConvertAndReadBack) {
    const auto files = MapFixtures();
    ASSERT_GE(files.size(), 6u);
    for (const std::string& file : files) {
        SCOPED_TRACE(file);
        TLevelMap map;
        ASSERT_TRUE(map.LoadFromFile(file));
        TMD3 md3;
        TMapConvertResult result;
        ASSERT_TRUE(Convert(map, md3, &result)) << result.Message;
        for (const TMapFace& f : map.Faces) {
            EXPECT_GE(f.VertexCount, 3);
            EXPECT_LE(f.FirstVertex + f.VertexCount, map.VertexCount);
        }
        const std::vector<std::uint8_t> bytes = md3.SaveToMemory();
        ASSERT_FALSE(bytes.empty());
        TMD3 back;
        ASSERT_TRUE(back.LoadFromMemory(bytes));
        ASSERT_EQ(back.Header.NumSurfaces, md3.Header.NumSurfaces);
        EXPECT_EQ(ArrayToName(back.Header.Name), "Korb_Converted_From_Map_" + map.MapName);
        for (std::size_t i = 0; i < md3.Header.Surfaces.size(); ++i) {
            const TSurface& a = md3.Header.Surfaces[i];
            const TSurface& b = back.Header.Surfaces[i];
            EXPECT_EQ(b.NumVerts, a.NumVerts);
            EXPECT_EQ(b.NumTriangles, a.NumTriangles);
            EXPECT_EQ(
                std::memcmp(a.Vertices.data(), b.Vertices.data(), a.Vertices.size() * sizeof(TMD3Vertex)), 0);
            EXPECT_EQ(std::memcmp(a.Triangles.data(), b.Triangles.data(),
                                  a.Triangles.size() * sizeof(TMD3Triangle)),
                      0);
        }
    }
}

// Concrete facts of two real maps.
TEST(MapConvert, RealMapFacts) {
    TLevelMap map;
    TMD3 md3;
    // Caulked brushes with some textured faces, and two patches that are not read.
    ASSERT_TRUE(map.LoadFromFile(testsupport::Fixture("map/patch_seam.map")));
    ASSERT_TRUE(Convert(map, md3));
    ASSERT_EQ(md3.Header.NumSurfaces, 1);
    EXPECT_EQ(ArrayToName(md3.Header.Surfaces[0].Shaders[0].Name), "textures/radiant_regression_tests/tile");
    // Brush primitives ("brushDef") are nested one level deeper than classic brushes and are not read.
    ASSERT_TRUE(map.LoadFromFile(testsupport::Fixture("map/ttq3dm3.map")));
    EXPECT_EQ(map.FaceCount, 0);
    // A whole map: many textures, and every face of the world brushes converted.
    ASSERT_TRUE(map.LoadFromFile(testsupport::Fixture("map/oacmpctf1.map")));
    ASSERT_TRUE(Convert(map, md3));
    EXPECT_EQ(md3.Header.NumSurfaces, 20);
    EXPECT_GT(map.FaceCount, 1000);
}

TEST(MapConvert, CommandLine) {
    const std::string cli = TARVEL_CLI_PATH;
    testsupport::TempDir dir;
    for (const std::string& file : MapFixtures()) {
        SCOPED_TRACE(file);
        const std::string out = dir.File("out.md3");
        ASSERT_EQ(testsupport::RunCommand(cli + " map2md3 '" + file + "' '" + out + "' 2>/dev/null"), 0);
        TMD3 md3;
        EXPECT_TRUE(md3.LoadFromFile(out));
        std::filesystem::remove(out);
    }
    std::vector<std::string> brushes;
    for (int i = 0; i < 33; ++i)
        brushes.push_back(Brush(BoxLines(GridBox(i), "t/" + std::to_string(i))));
    const std::string text = WorldMap(brushes);
    const std::string tooMany = dir.File("many.map");
    testsupport::WriteBytes(tooMany, std::vector<std::uint8_t>(text.begin(), text.end()));
    std::string err;
    EXPECT_EQ(
        testsupport::RunCommand(cli + " map2md3 '" + tooMany + "' '" + dir.File("m.md3") + "' 2>&1", &err),
        1);
    EXPECT_NE(err.find("MAX_SURFACES limit exceeded: 33 > 32"), std::string::npos) << err;
    EXPECT_FALSE(std::filesystem::exists(dir.File("m.md3")));
    EXPECT_EQ(testsupport::RunCommand(cli + " map2md3 '" + dir.File("none.map") + "' '" + dir.File("n.md3") +
                                      "' 2>/dev/null"),
              1);
    EXPECT_EQ(testsupport::RunCommand(cli + " map2md3 '" + tooMany + "' 2>/dev/null"), 2);

    // --engine: the surfaces split at that engine's limits.
    const std::string big = dir.File("big.map");
    const std::string bigText = BigTextureMap();
    testsupport::WriteBytes(big, std::vector<std::uint8_t>(bigText.begin(), bigText.end()));
    const std::string out = dir.File("big.md3");
    struct TCase {
        std::string Options;
        std::int32_t Surfaces;
        std::string Split; // the line that tells the split, empty when there is none
    };
    const TCase cases[] = {
        {"", 2, "1 texture split into 2 surfaces at the engine's limit of 1024 vertices and 2049 triangles"},
        {" --engine etlegacy", 1, ""},
        {" --engine Q3", 2,
         "1 texture split into 2 surfaces at the engine's limit of 999 vertices and 1999 triangles"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Options);
        std::string printed;
        ASSERT_EQ(testsupport::RunCommand(cli + " map2md3 '" + big + "' '" + out + "'" + c.Options, &printed),
                  0);
        EXPECT_NE(printed.find(out + ": " + std::to_string(c.Surfaces) + " surfaces, 1104 vertices"),
                  std::string::npos)
            << printed;
        EXPECT_EQ(printed.find(": 1 texture split") != std::string::npos, !c.Split.empty()) << printed;
        if (!c.Split.empty()) {
            EXPECT_NE(printed.find(out + ": " + c.Split), std::string::npos) << printed;
        }
        TMD3 md3;
        ASSERT_TRUE(md3.LoadFromFile(out));
        EXPECT_EQ(md3.Header.NumSurfaces, c.Surfaces);
        std::filesystem::remove(out);
    }
    // Usage errors: an unknown engine, --engine without a value, an unknown option.
    for (const std::string options : {" --engine quake", " --engine", " --split"}) {
        SCOPED_TRACE(options);
        std::string said;
        EXPECT_EQ(
            testsupport::RunCommand(cli + " map2md3 '" + big + "' '" + out + "'" + options + " 2>&1", &said),
            2);
        EXPECT_FALSE(std::filesystem::exists(out));
        if (options == " --engine quake") {
            EXPECT_NE(said.find("unknown engine \"quake\""), std::string::npos) << said;
        }
    }
}

} // namespace
