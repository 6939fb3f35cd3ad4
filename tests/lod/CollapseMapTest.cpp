// Level of detail: the reduction of a surface by edge collapse (the production reduction against the plain
// method, bit for bit, and the cases the method names), the vertex a reduced surface draws, and the data a
// whole model gets from CalculateLOD and keeps through a save.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <bit>
#include <limits>
#include <numeric>
#include <set>

#include "lod/uCollapseMap.h"
#include "models/uMDM.h"
#include "models/uMDS.h"
#include "models/uMDX.h"
#include "models/uPose.h"
#include "support/LODTestMeshes.h"
#include "support/ReferenceCollapseMap.h"
#include "support/SkeletalTestModels.h"
#include "support/TestSupport.h"

using namespace tarvel;

namespace {

TMDMTriangle Tri(std::uint32_t a, std::uint32_t b, std::uint32_t c) {
    return TMDMTriangle{{a, b, c}};
}

// The bits of each value: equal costs must be equal to the last bit.
std::vector<std::uint32_t> Bits(const std::vector<float>& values) {
    std::vector<std::uint32_t> bits;
    for (const float v : values)
        bits.push_back(std::bit_cast<std::uint32_t>(v));
    return bits;
}

struct TReduction {
    std::vector<std::int32_t> Permutation, CollapseMap;
    std::vector<float> RemovalCosts;
    std::int32_t BorderCount = -1;
};

TReduction Reduce(const std::vector<TVector>& positions, const std::vector<TMDMTriangle>& triangles) {
    TCollapseMap cm;
    TReduction r;
    EXPECT_TRUE(cm.BuildCollapseMap(positions, triangles, 0, r.Permutation, r.CollapseMap));
    r.RemovalCosts = cm.RemovalCosts;
    r.BorderCount = cm.BorderCounts[0];
    return r;
}

// Both reductions of the surface, which must agree to the last bit.
void ExpectSameAsReference(const std::vector<TVector>& positions, const std::vector<TMDMTriangle>& triangles,
                           const std::string& name) {
    const TReduction fast = Reduce(positions, triangles);
    const lodtest::TReferenceReduction plain = lodtest::ReferenceCollapseMap(positions, triangles);
    EXPECT_EQ(fast.Permutation, plain.Permutation) << name;
    EXPECT_EQ(fast.CollapseMap, plain.CollapseMap) << name;
    EXPECT_EQ(fast.BorderCount, plain.BorderCount) << name;
    EXPECT_EQ(Bits(fast.RemovalCosts), Bits(plain.RemovalCosts)) << name;
}

// The reduction is well formed: a permutation, every collapse target below its vertex (vertex 0 has none).
void ExpectWellFormed(const TReduction& r, const std::string& name) {
    std::vector<std::int32_t> sorted = r.Permutation;
    std::sort(sorted.begin(), sorted.end());
    std::vector<std::int32_t> identity(sorted.size());
    std::iota(identity.begin(), identity.end(), 0);
    EXPECT_EQ(sorted, identity) << name;
    for (std::size_t i = 0; i < r.CollapseMap.size(); ++i)
        EXPECT_TRUE(i == 0 ? r.CollapseMap[i] == 0
                           : r.CollapseMap[i] >= 0 && static_cast<std::size_t>(r.CollapseMap[i]) < i)
            << name << " vertex " << i << " collapses into " << r.CollapseMap[i];
}

} // namespace

TEST(CollapseMap, MapVertexFollowsTheChainBelowTheKeptCount) {
    TMDM mdm;
    mdm.Surfaces.resize(1);
    // 5 merges into 3, 3 into 1, 4 into 4 (a map naming the vertex itself), 2 into 0.
    mdm.Surfaces[0].CollapseMap = {0, 0, 0, 1, 4, 3};
    struct TCase {
        int Surface;
        std::uint32_t Index;
        std::int64_t Kept;
        std::uint32_t Expected;
    };
    for (const TCase& c : {TCase{0, 5, 6, 5}, TCase{0, 5, 4, 3}, TCase{0, 5, 2, 1}, TCase{0, 5, 1, 0},
                           TCase{0, 2, 2, 0}, TCase{0, 4, 3, 0}, TCase{0, 5, 0, 0}, TCase{0, 5, -3, 0},
                           TCase{0, 9, 6, 0}, TCase{1, 5, 4, 0}, TCase{-1, 5, 4, 0}})
        EXPECT_EQ(MapVertex(mdm, c.Surface, c.Index, c.Kept), c.Expected)
            << "surface " << c.Surface << " index " << c.Index << " kept " << c.Kept;

    // The whole surface at once gives the same answers.
    mdm.Surfaces[0].Vertices.resize(6);
    std::vector<std::uint32_t> all;
    for (const std::int64_t kept : {-1, 0, 1, 2, 3, 4, 5, 6, 7}) {
        BuildVertexMap(mdm, 0, kept, all);
        ASSERT_EQ(all.size(), 6u);
        for (std::uint32_t v = 0; v < 6; ++v)
            EXPECT_EQ(all[v], MapVertex(mdm, 0, v, kept)) << "vertex " << v << " kept " << kept;
    }
    BuildVertexMap(mdm, 3, 4, all);
    EXPECT_TRUE(all.empty());
}

TEST(CollapseMap, AFlatOpenSquareIsAllBorder) {
    // Two triangles: every vertex lies on the border, so the border count is fixed at the first choice with
    // all four left, and each collapse pays the border-to-border penalty. The last two vertices are left
    // without a triangle: no neighbour, cost -0.01.
    const std::vector<TVector> square = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
    const TReduction r = Reduce(square, {Tri(0, 1, 2), Tri(0, 2, 3)});
    ExpectWellFormed(r, "square");
    EXPECT_EQ(r.BorderCount, 4);
    for (const std::size_t i : {3u, 2u}) {
        EXPECT_GE(r.RemovalCosts[i], 10000.0f) << i;
        EXPECT_LT(r.RemovalCosts[i], 10001.0f) << i;
    }
    EXPECT_EQ(r.RemovalCosts[1], -0.01f);
    EXPECT_EQ(r.RemovalCosts[0], -0.01f);
    EXPECT_EQ(r.CollapseMap[0], 0);
    EXPECT_EQ(r.CollapseMap[1], 0) << "no target: entry 0";
    ExpectSameAsReference(square, {Tri(0, 1, 2), Tri(0, 2, 3)}, "square");
}

TEST(CollapseMap, AClosedSurfaceNeverReachesItsBorder) {
    // A closed surface keeps no border vertex at any time: border count 0, its default kept count.
    for (const lodtest::TLODMesh& m : {lodtest::Torus(8, 6, 1), lodtest::Sphere(6, 8, 2)}) {
        const TReduction r = Reduce(m.Positions, m.Triangles);
        ExpectWellFormed(r, m.Name);
        EXPECT_EQ(r.BorderCount, 0) << m.Name;
    }
    // A tetrahedron too, down to its last vertex.
    const TReduction t = Reduce({{0, 0, 0}, {4, 0, 0}, {0, 4, 0}, {0, 0, 4}},
                                {Tri(0, 2, 1), Tri(0, 1, 3), Tri(1, 2, 3), Tri(0, 3, 2)});
    EXPECT_EQ(t.BorderCount, 0);
    EXPECT_EQ(t.CollapseMap[0], 0);
}

TEST(CollapseMap, UnusedVerticesGoFirstAndDegenerateTrianglesTakeNoPart) {
    // Vertex 1 is used by no triangle, vertex 5 only by triangles with a repeated vertex: neither has a
    // neighbour, so they are removed first (in list order), with no target (entry 0). The rest reduces as
    // if they were not there.
    const std::vector<TVector> p = {{0, 0, 0}, {9, 9, 9}, {2, 0, 0}, {0, 2, 1}, {2, 2, 0}, {5, 5, 5}};
    const std::vector<TMDMTriangle> with = {Tri(0, 2, 3), Tri(5, 5, 0), Tri(2, 4, 3), Tri(3, 3, 3)};
    const TReduction r = Reduce(p, with);
    ExpectWellFormed(r, "unused");
    EXPECT_EQ(r.Permutation[1], 5);
    EXPECT_EQ(r.Permutation[5], 4);
    EXPECT_EQ(r.CollapseMap[5], 0);
    EXPECT_EQ(r.CollapseMap[4], 0);
    EXPECT_EQ(r.RemovalCosts[5], -0.01f);

    const TReduction without = Reduce({p[0], p[2], p[3], p[4]}, {Tri(0, 1, 2), Tri(1, 3, 2)});
    const std::int32_t old[] = {0, 2, 3, 4};
    for (std::size_t i = 0; i < 4; ++i)
        EXPECT_EQ(r.Permutation[static_cast<std::size_t>(old[i])], without.Permutation[i]) << i;
    EXPECT_EQ(std::vector<std::int32_t>(r.CollapseMap.begin(), r.CollapseMap.begin() + 4),
              without.CollapseMap);
    ExpectSameAsReference(p, with, "unused");
}

TEST(CollapseMap, TheProductionReductionMatchesThePlainMethodBitForBit) {
    std::vector<lodtest::TLODMesh> meshes;
    for (std::uint32_t seed = 1; seed <= 3; ++seed) {
        meshes.push_back(lodtest::Grid(9 + seed, 7, seed));
        meshes.push_back(lodtest::Torus(10 + seed, 7, seed));
        meshes.push_back(lodtest::Sphere(7, 9 + seed, seed));
        meshes.push_back(lodtest::Damaged(12, 9 + seed, seed));
        meshes.push_back(lodtest::Soup(20 + seed * 7, 60 + seed * 20, seed));
    }
    meshes.push_back(lodtest::Grid(30, 25, 9));
    meshes.push_back(lodtest::Damaged(28, 24, 11));
    meshes.push_back(lodtest::FlatGrid(12, 9));
    meshes.push_back(lodtest::Soup(6, 40, 5)); // edges shared by many triangles
    meshes.push_back(lodtest::TLODMesh{"empty", {}, {}});
    meshes.push_back(lodtest::TLODMesh{"one vertex", {{1, 2, 3}}, {}});
    // A fan around a high vertex: one vertex with many triangles.
    lodtest::TLODMesh fan{"fan", {{0, 0, 5}}, {}};
    for (std::uint32_t i = 0; i < 40; ++i) {
        const float a = 0.157f * static_cast<float>(i);
        fan.Positions.push_back({10.0f * std::cos(a), 10.0f * std::sin(a), 0.0f});
        fan.Triangles.push_back(Tri(0, 1 + i, 1 + (i + 1) % 40));
    }
    meshes.push_back(fan);
    meshes.push_back(lodtest::Cone(70));
    // Positions no arithmetic can order: not a number, infinite.
    lodtest::TLODMesh broken = lodtest::Grid(6, 5, 4);
    broken.Name = "grid with a NaN and an infinite position";
    broken.Positions[8].X = std::numeric_limits<float>::quiet_NaN();
    broken.Positions[20].Z = std::numeric_limits<float>::infinity();
    meshes.push_back(broken);
    for (const lodtest::TLODMesh& m : meshes) {
        ExpectWellFormed(Reduce(m.Positions, m.Triangles), m.Name);
        ExpectSameAsReference(m.Positions, m.Triangles, m.Name);
    }
}

TEST(CollapseMap, RealSurfacesMatchThePlainMethod) {
    // Every surface of the committed meshes posed at frame 0, and of the real player models when the extra
    // fixtures are there.
    std::vector<std::pair<std::string, std::string>> models = {
        {testsupport::Fixture("mdm/v_mp34.mdm"), testsupport::Fixture("mdm/v_mp34.mdx")},
        {testsupport::Fixture("mdm/skeleton.mdm"), testsupport::Fixture("mdm/skeleton.mdx")}};
#ifdef TARVEL_DEMO_GAME_DIR
    models.push_back({TARVEL_DEMO_GAME_DIR "players/demo_body.mdm", TARVEL_DEMO_GAME_DIR "players/demo.mdx"});
#endif
    const std::string extra = testsupport::ExtraFixturesDir();
    if (!extra.empty())
        for (const char* body :
             {"mdm/ef_temperate_axis_soldier/body.mdm", "mdm/ef_temperate_allied_soldier/body.mdm",
              "mdm/jaymod_undressed/undressed.mdm"})
            models.push_back({extra + "/" + body, extra + "/mdm/human_anims/swim.mdx"});
    std::size_t surfaces = 0;
    TPose posed;
    auto check = [&](const TMDM& mdm, const TMDX& mdx, std::uint32_t frame, const std::string& name) {
        for (std::size_t s = 0; s < mdm.Surfaces.size(); ++s) {
            PoseFrame(mdm, mdx, frame, static_cast<int>(s), posed);
            ExpectSameAsReference(posed.PosedVertices, mdm.Surfaces[s].Triangles,
                                  name + " surface " + std::to_string(s));
            ++surfaces;
        }
    };
    for (const auto& [mesh, anim] : models) {
        TMDM mdm;
        TMDX mdx;
        ASSERT_TRUE(mdm.LoadFromFile(mesh)) << mesh;
        ASSERT_TRUE(mdx.LoadFromFile(anim)) << anim;
        check(mdm, mdx, 0, mesh);
    }
    // MDS models converted, at the frame "Calculate LOD" poses them with.
    std::vector<std::string> mds = {testsupport::Fixture("mdm/skeleton.mds")};
    if (!extra.empty()) mds.push_back(extra + "/mds/rtcw_multi/body.mds");
    for (const std::string& path : mds) {
        TMDS model;
        TMDM mdm;
        TMDX mdx;
        ASSERT_TRUE(model.LoadFromFile(path)) << path;
        ConvertToMDMMDX(model, mdm, mdx);
        check(mdm, mdx, mdx.Frames.size() > 3812 ? 3812 : 0, path);
    }
    EXPECT_GE(surfaces, 4u);
}

TEST(CollapseMap, CalculateLODReordersTheModelAndKeepsItThroughASave) {
    TMDM mdm;
    TMDX mdx;
    ASSERT_TRUE(mdm.LoadFromFile(testsupport::Fixture("mdm/v_mp34.mdm")));
    ASSERT_TRUE(mdx.LoadFromFile(testsupport::Fixture("mdm/v_mp34.mdx")));
    mdm.Header.LODScale = 0.5f;
    mdm.Header.LODBias = 2.0f;
    const TMDM before = mdm;
    const std::uint32_t frame = 1;
    std::vector<std::vector<TVector>> posedBefore;
    TPose posed;
    for (std::size_t s = 0; s < mdm.Surfaces.size(); ++s) {
        PoseFrame(mdm, mdx, frame, static_cast<int>(s), posed);
        posedBefore.push_back(posed.PosedVertices);
    }

    TCollapseMap cm;
    ASSERT_TRUE(cm.CalculateLOD(mdm, mdx, frame));
    EXPECT_EQ(mdm.Header.LODScale, 1.0f);
    EXPECT_EQ(mdm.Header.LODBias, 0.0f);
    EXPECT_TRUE(mdm.HasLOD());
    for (std::size_t s = 0; s < mdm.Surfaces.size(); ++s) {
        const TMDMSurface& now = mdm.Surfaces[s];
        const TMDMSurface& old = before.Surfaces[s];
        const std::vector<std::int32_t>& p = cm.Permutations[s];
        ASSERT_EQ(p.size(), old.Vertices.size());
        EXPECT_EQ(now.MinLOD, cm.BorderCounts[s]);
        EXPECT_EQ(mdm.LOD[s].VertexCount, old.NumVerts);
        EXPECT_EQ(mdm.LOD[s].LODVertexCount, static_cast<std::uint32_t>(cm.BorderCounts[s]));
        EXPECT_EQ(std::vector<std::int32_t>(now.CollapseMap.begin(), now.CollapseMap.end()),
                  cm.CollapseMaps[s]);
        // Vertex j moved to p[j] whole, and the triangles follow it: posed, every corner lies where it did.
        for (std::size_t j = 0; j < p.size(); ++j) {
            const TMDMVertex& moved = now.Vertices[static_cast<std::size_t>(p[j])];
            EXPECT_EQ(moved.TexCoords[0], old.Vertices[j].TexCoords[0]);
            EXPECT_EQ(moved.Weights.size(), old.Vertices[j].Weights.size());
        }
        PoseFrame(mdm, mdx, frame, static_cast<int>(s), posed);
        for (std::size_t t = 0; t < now.Triangles.size(); ++t)
            for (int k = 0; k < 3; ++k) {
                const TVector a = posed.PosedVertices[now.Triangles[t].Indexes[k]];
                const TVector b = posedBefore[s][old.Triangles[t].Indexes[k]];
                EXPECT_TRUE(a.X == b.X && a.Y == b.Y && a.Z == b.Z) << "surface " << s << " triangle " << t;
            }
        // The full count draws every vertex as itself.
        for (std::uint32_t v = 0; v < now.NumVerts; ++v)
            ASSERT_EQ(MapVertex(mdm, static_cast<int>(s), v, now.NumVerts), v);
    }

    // Saved and read back: the order, the collapse maps and the kept counts are in the file.
    const std::vector<std::uint8_t> bytes = mdm.SaveToMemory();
    TMDM back;
    ASSERT_TRUE(back.LoadFromMemory(bytes));
    EXPECT_TRUE(back.HasLOD());
    EXPECT_EQ(back.Header.LODScale, 1.0f);
    for (std::size_t s = 0; s < mdm.Surfaces.size(); ++s) {
        EXPECT_EQ(back.Surfaces[s].CollapseMap, mdm.Surfaces[s].CollapseMap);
        EXPECT_EQ(back.Surfaces[s].MinLOD, mdm.Surfaces[s].MinLOD);
        EXPECT_EQ(back.Surfaces[s].Vertices[5].TexCoords[1], mdm.Surfaces[s].Vertices[5].TexCoords[1]);
    }
}

TEST(CollapseMap, CalculateLODLeavesTheModelAsItWasWhenItCannotFinish) {
    TMDM mdm;
    TMDX mdx;
    ASSERT_TRUE(mdm.LoadFromFile(testsupport::Fixture("mdm/v_mp34.mdm")));
    ASSERT_TRUE(mdx.LoadFromFile(testsupport::Fixture("mdm/v_mp34.mdx")));
    const std::vector<std::uint8_t> before = mdm.SaveToMemory();
    TCollapseMap cm;
    // A frame the animation does not have.
    EXPECT_FALSE(cm.CalculateLOD(mdm, mdx, mdx.Header.NumFrames));
    EXPECT_EQ(mdm.SaveToMemory(), before);
    // Stopped: asked after the first surface.
    int asked = 0;
    EXPECT_FALSE(cm.CalculateLOD(mdm, mdx, 0, [&] { return ++asked < 1; }));
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(mdm.SaveToMemory(), before);
    // Stopped within a surface that takes long: a cone of thousands of triangles round one vertex, whose
    // cost is worked out again after every collapse of its rim.
    TMDMSurface& cone = mdm.Surfaces[1];
    const std::uint32_t rim = 5000;
    cone.Vertices.resize(rim + 1, cone.Vertices[0]);
    cone.Triangles.clear();
    for (std::uint32_t i = 0; i < rim; ++i) {
        const float a = 6.2831853f * static_cast<float>(i) / static_cast<float>(rim);
        cone.Vertices[1 + i].Weights = {{0, 1.0f, {10.0f * std::cos(a), 10.0f * std::sin(a), 0.0f}}};
        cone.Triangles.push_back(Tri(0, 1 + i, 1 + (i + 1) % rim));
    }
    cone.Vertices[0].Weights = {{0, 1.0f, {0.0f, 0.0f, 30.0f}}};
    cone.NumVerts = rim + 1;
    cone.NumTriangles = rim;
    cone.CollapseMap.assign(rim + 1, 0);
    const std::vector<std::uint8_t> grown = mdm.SaveToMemory();
    asked = 0;
    EXPECT_FALSE(cm.CalculateLOD(mdm, mdx, 0, [&] { return ++asked < 3; }));
    EXPECT_EQ(asked, 3) << "once after the first surface, then within the cone";
    EXPECT_EQ(mdm.SaveToMemory(), grown);
}

TEST(CollapseMap, PermuteVerticesRefusesWhatIsNotAPermutation) {
    TMDMSurface s;
    s.Vertices.resize(3);
    for (std::size_t i = 0; i < 3; ++i)
        s.Vertices[i].TexCoords[0] = static_cast<float>(i);
    s.Triangles = {Tri(0, 1, 2), Tri(2, 2, 0)};
    for (const std::vector<std::int32_t>& bad :
         std::vector<std::vector<std::int32_t>>{{0, 1}, {0, 0, 1}, {0, 1, 3}, {-1, 0, 1}})
        EXPECT_FALSE(PermuteVertices(s, bad));
    EXPECT_EQ(s.Triangles[0].Indexes[2], 2u);
    ASSERT_TRUE(PermuteVertices(s, {2, 0, 1}));
    EXPECT_EQ(s.Vertices[2].TexCoords[0], 0.0f);
    EXPECT_EQ(s.Vertices[0].TexCoords[0], 1.0f);
    // A triangle with a repeated vertex is renumbered too.
    EXPECT_EQ(s.Triangles[1].Indexes[0], 1u);
    EXPECT_EQ(s.Triangles[1].Indexes[2], 2u);
}
