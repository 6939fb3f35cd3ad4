// Export of a frame range of a player model to MD3: the file read back by the MD3 reader holds the posed
// vertices x 64 (ties to even), the posed tags, the texture coordinates as the mesh has them and one named
// frame per frame of the range.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "export/uFrameExport.h"
#include "models/uMD3.h"
#include "models/uPose.h"
#include "support/SkeletalTestModels.h"
#include "support/TestSupport.h"

using namespace tarvel;
using namespace testsupport;

namespace {

// The t the file holds for a vertex (the reader keeps 1 - t, as the game flips it).
float FileT(const std::vector<std::uint8_t>& file, const TMD3& read, int surface, std::size_t vertex) {
    std::int64_t at = read.Header.OfsSurfaces;
    for (int i = 0; i < surface; ++i)
        at += read.Header.Surfaces[static_cast<std::size_t>(i)].OfsEnd;
    at += read.Header.Surfaces[static_cast<std::size_t>(surface)].OfsST +
          static_cast<std::int64_t>(8 * vertex + 4);
    float t;
    std::memcpy(&t, file.data() + at, 4);
    return t;
}

TVector Normalised(const TVector& v) {
    const double x = v.X, y = v.Y, z = v.Z;
    const double l = std::sqrt(x * x + y * y + z * z);
    return l > 0 ? TVector{static_cast<float>(x / l), static_cast<float>(y / l), static_cast<float>(z / l)}
                 : v;
}

// Exports frames start ... end, writes and reads the MD3 back, and compares it with the pose of each frame.
void ExpectExport(const TMDM& mesh, const TMDX& animation, std::uint32_t start, std::uint32_t end) {
    TMD3 md3;
    TFrameExportResult result;
    ASSERT_TRUE(ExportFramesToMD3(mesh, animation, start, end, md3, result));
    EXPECT_EQ(result.ClampedCoordinates, 0);
    const std::vector<std::uint8_t> file = md3.SaveToMemory();
    TMD3 read;
    ASSERT_TRUE(read.LoadFromMemory(file));
    const THeader& h = read.Header;
    const std::uint32_t n = end - start + 1;
    EXPECT_EQ(std::memcmp(h.Ident, "IDP3", 4), 0);
    EXPECT_EQ(h.Version, 15);
    EXPECT_EQ(ArrayToName(h.Name), ArrayToName(mesh.Header.Name));
    EXPECT_EQ(h.NumFrames, static_cast<std::int32_t>(n));
    EXPECT_EQ(h.NumTags, static_cast<std::int32_t>(mesh.Tags.size()));
    EXPECT_EQ(h.NumSkins, 0);
    ASSERT_EQ(h.NumSurfaces, static_cast<std::int32_t>(mesh.Surfaces.size()));
    const char frameName[16] = {'K', 'o', 'r', 'b',  ' ', 'E', 'x', 'p',
                                'o', 'r', 't', '\0', ' ', ' ', ' ', ' '};
    for (std::uint32_t k = 0; k < n; ++k) {
        const TMD3Frame& f = h.Frames[k];
        EXPECT_EQ(std::memcmp(f.Name, frameName, 16), 0) << k;
        EXPECT_EQ(f.Radius, animation.Frames[start + k].Radius);
        EXPECT_EQ(f.BoundsMax.Y, animation.Frames[start + k].BoundsMax.Y);
    }
    TPose posed;
    for (std::uint32_t k = 0; k < n; ++k) {
        for (std::size_t i = 0; i < mesh.Surfaces.size(); ++i) {
            PoseFrame(mesh, animation, start + k, static_cast<int>(i), posed);
            if (i == 0)
                for (std::size_t t = 0; t < mesh.Tags.size(); ++t) {
                    const TMD3Tag& tag = h.Tags[k * mesh.Tags.size() + t];
                    EXPECT_EQ(ArrayToName(tag.Name), ArrayToName(mesh.Tags[t].Name));
                    EXPECT_EQ(std::memcmp(&tag.Origin, &posed.TagOrigins[t], sizeof(TVector)), 0);
                    EXPECT_EQ(std::memcmp(&tag.Axis, &posed.TagAxes[t], sizeof(TAxis)), 0);
                }
            const TSurface& s = h.Surfaces[i];
            const TMDMSurface& m = mesh.Surfaces[i];
            ASSERT_EQ(s.NumVerts, static_cast<std::int32_t>(m.NumVerts));
            EXPECT_EQ(s.NumFrames, static_cast<std::int32_t>(n));
            EXPECT_EQ(s.NumShaders, 1);
            EXPECT_EQ(ArrayToName(s.Shaders[0].Name), ArrayToName(m.Shader));
            EXPECT_EQ(ArrayToName(s.Name), ArrayToName(m.Name));
            for (std::size_t t = 0; t < m.Triangles.size(); ++t)
                EXPECT_EQ(s.Triangles[t].Indexes[1], static_cast<std::int32_t>(m.Triangles[t].Indexes[1]));
            for (std::size_t v = 0; v < m.NumVerts; ++v) {
                const TMD3Vertex& mv = s.Vertices[k * m.NumVerts + v];
                const TVector& p = posed.PosedVertices[v];
                EXPECT_EQ(mv.X, static_cast<std::int16_t>(std::nearbyint(p.X * 64.0f)));
                EXPECT_EQ(mv.Y, static_cast<std::int16_t>(std::nearbyint(p.Y * 64.0f)));
                EXPECT_EQ(mv.Z, static_cast<std::int16_t>(std::nearbyint(p.Z * 64.0f)));
                EXPECT_EQ(mv.Normal, EncodeNormal(Normalised(posed.PosedNormals[v])));
                EXPECT_EQ(s.TexCoords[v].S, m.Vertices[v].TexCoords[0]);
                // The flip and back are exact for t in [0.5, 2]; elsewhere within the rounding of 1 - t.
                const float t = m.Vertices[v].TexCoords[1];
                if (t >= 0.5f && t <= 2.0f)
                    EXPECT_EQ(FileT(file, read, static_cast<int>(i), v), t);
                else
                    EXPECT_NEAR(FileT(file, read, static_cast<int>(i), v), t, 1e-7f);
            }
        }
    }
}

} // namespace

TEST(FrameExport, CoordinatesAreStoredTimes64TiesToEvenAndClamped) {
    struct TCase {
        float In;
        std::int16_t Out;
        int Clamped;
    };
    const TCase cases[] = {
        {1.5f, 96, 0},
        {-0.0078125f, 0, 0},
        {0.0078125f, 0, 0},
        {0.0234375f, 2, 0},
        {-0.0234375f, -2, 0},
        {511.984375f, 32767, 0},
        {-512.0f, -32768, 0},
        {512.0f, 32767, 1},
        {-600.0f, -32768, 1},
        {1e30f, 32767, 1},
        {std::numeric_limits<float>::quiet_NaN(), 0, 1},
    };
    for (const TCase& c : cases) {
        std::int32_t clamped = 0;
        EXPECT_EQ(PackVertexCoordinate(c.In, clamped), c.Out) << c.In;
        EXPECT_EQ(clamped, c.Clamped) << c.In;
    }
}

TEST(FrameExport, OneFrameAndARangeOfAPlayerModel) {
    TMDM mesh;
    TMDX animation;
    ASSERT_TRUE(mesh.LoadFromFile(Fixture("mdm/v_mp34.mdm")));
    ASSERT_TRUE(animation.LoadFromFile(Fixture("mdm/v_mp34.mdx")));
    // A t of 0.25 reaches the file as 0.25.
    mesh.Surfaces[1].Vertices[7].TexCoords[1] = 0.25f;
    {
        SCOPED_TRACE("one frame");
        ExpectExport(mesh, animation, 1, 1);
    }
    {
        SCOPED_TRACE("a range");
        ExpectExport(mesh, animation, 0, 2);
    }
    TMD3 md3;
    TFrameExportResult result;
    ASSERT_TRUE(ExportFramesToMD3(mesh, animation, 1, 1, md3, result));
    TMD3 read;
    const auto file = md3.SaveToMemory();
    ASSERT_TRUE(read.LoadFromMemory(file));
    EXPECT_EQ(FileT(file, read, 1, 7), 0.25f);

    // The synthetic mesh (a vertex without weights, an empty surface, tags) exports as well.
    TMDM small = skeltest::MakeMesh();
    const TMDX skeleton = skeltest::MakeSkeleton();
    SCOPED_TRACE("synthetic");
    ExpectExport(small, skeleton, 0, 2);
}

TEST(FrameExport, RefusedRangesAndModelsWithoutTags) {
    TMDM mesh = skeltest::MakeMesh();
    const TMDX skeleton = skeltest::MakeSkeleton(); // 3 frames
    TMD3 md3;
    TFrameExportResult result;
    for (auto [s, e] : std::vector<std::pair<std::uint32_t, std::uint32_t>>{{2, 1}, {0, 3}, {3, 3}, {5, 9}}) {
        md3.Header.NumFrames = 7;
        EXPECT_FALSE(ExportFramesToMD3(mesh, skeleton, s, e, md3, result)) << s << " " << e;
        EXPECT_EQ(md3.Header.NumFrames, 0);
        EXPECT_TRUE(md3.Header.Surfaces.empty());
    }

    mesh.Tags.clear();
    mesh.Header.NumTags = 0;
    ASSERT_TRUE(ExportFramesToMD3(mesh, skeleton, 0, 1, md3, result));
    TMD3 read;
    ASSERT_TRUE(read.LoadFromMemory(md3.SaveToMemory()));
    EXPECT_EQ(read.Header.NumTags, 0);
    EXPECT_EQ(read.Header.NumFrames, 2);
    EXPECT_EQ(read.Header.NumSurfaces, 2);
}

TEST(FrameExport, CoordinatesBeyondTheMD3RangeAreClampedAndCounted) {
    TMDM mesh = skeltest::MakeMesh();
    const TMDX skeleton = skeltest::MakeSkeleton();
    for (TMDMVertex& v : mesh.Surfaces[0].Vertices)
        for (TMDMWeight& w : v.Weights)
            w.Offset.X *= 1000.0f;
    TMD3 md3;
    TFrameExportResult result;
    ASSERT_TRUE(ExportFramesToMD3(mesh, skeleton, 0, 0, md3, result));
    EXPECT_GT(result.ClampedCoordinates, 0);
    bool extreme = false;
    for (const TMD3Vertex& v : md3.Header.Surfaces[0].Vertices)
        extreme = extreme || v.X == 32767 || v.X == -32768;
    EXPECT_TRUE(extreme);
    EXPECT_EQ(FrameExportStatusText(0, 0, "out.md3", result),
              "Frames:0 to 0 exported to file: out.md3 (model clamped: " +
                  std::to_string(result.ClampedCoordinates) + " vertex coordinates outside the MD3 range)");
    EXPECT_EQ(FrameExportStatusText(3, 12, "a.md3", {}), "Frames:3 to 12 exported to file: a.md3");
    EXPECT_EQ(FrameExportQuestion(3, 12),
              "Are You sure You want to export the selected frames-range to MD3?.. Frames:3 to 12");
}

TEST(FrameExport, ARangeTooLargeForTheFormatIsRefusedBeforeAnythingIsBuilt) {
    TMDM mesh = skeltest::MakeShaped(1, 0, 6000, 1);
    TMDX animation = skeltest::MakeSkeleton(1);
    animation.Frames.assign(50000, animation.Frames[0]);
    animation.Header.NumFrames = 50000;
    EXPECT_GT(ExportedSize(mesh, 50000), static_cast<std::uint64_t>(INT32_MAX));
    TMD3 md3;
    TFrameExportResult result;
    EXPECT_FALSE(ExportFramesToMD3(mesh, animation, 0, 49999, md3, result));
    EXPECT_TRUE(md3.Header.Surfaces.empty());
    EXPECT_TRUE(result.TooLarge);
    EXPECT_EQ(FrameExportStatusText(0, 49999, "", result), "Frames:0 to 49999 do not fit into an MD3 file");
    // A range that fits is exported.
    EXPECT_TRUE(ExportFramesToMD3(mesh, animation, 0, 1, md3, result));
}

TEST(FrameExport, RealPlayerModel) {
    const std::string dir = ExtraFixturesDir();
    if (dir.empty()) GTEST_SKIP() << "TARVEL_EXTRA_FIXTURES is not set";
    TMDM mesh;
    TMDX animation;
    ASSERT_TRUE(mesh.LoadFromFile(dir + "/mdm/ef_temperate_axis_soldier/body.mdm"));
    ASSERT_TRUE(animation.LoadFromFile(dir + "/mdm/human_anims/akimbo.mdx"));
    {
        SCOPED_TRACE("one frame");
        ExpectExport(mesh, animation, 4, 4);
    }
    SCOPED_TRACE("a range");
    ExpectExport(mesh, animation, 10, 14);
}
