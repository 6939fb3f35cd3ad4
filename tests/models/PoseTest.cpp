#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "math/uCalc.h"
#include "support/SkeletalTestModels.h"
#include "models/uPose.h"
#include "support/TestSupport.h"

using namespace tarvel;

using namespace testsupport;

namespace {

constexpr std::int16_t Deg90 = 16384;

TMDXBone Bone(std::int32_t parent, float distance) {
    TMDXBone b;
    b.Parent = parent;
    b.ParentDist = distance;
    return b;
}

TMDXCompressedBone Angles(int a0, int a1, int a2, int off0 = 0, int off1 = 0) {
    return {{static_cast<std::int16_t>(a0), static_cast<std::int16_t>(a1), static_cast<std::int16_t>(a2), 0},
            {static_cast<std::int16_t>(off0), static_cast<std::int16_t>(off1)}};
}

// A one-frame skeleton.
TMDX Skeleton(std::vector<TMDXBone> bones, std::vector<TMDXCompressedBone> frame) {
    TMDX m;
    m.Bones = std::move(bones);
    m.Header.NumBones = static_cast<std::uint32_t>(m.Bones.size());
    TMDXFrame f;
    f.Bones = std::move(frame);
    m.Frames.push_back(f);
    m.Header.NumFrames = 1;
    return m;
}

TMDMVertex Vertex(TVector normal, std::vector<TMDMWeight> weights) {
    TMDMVertex v;
    v.Normal = normal;
    v.NumWeights = static_cast<std::uint32_t>(weights.size());
    v.Weights = std::move(weights);
    return v;
}

// One surface holding the given vertices, and the given tags.
TMDM Mesh(std::vector<TMDMVertex> vertices, std::vector<TMDMTag> tags = {}) {
    TMDM m;
    m.Surfaces.resize(1);
    m.Surfaces[0].Vertices = std::move(vertices);
    m.Surfaces[0].NumVerts = static_cast<std::uint32_t>(m.Surfaces[0].Vertices.size());
    m.Tags = std::move(tags);
    m.Header.NumSurfaces = 1;
    m.Header.NumTags = static_cast<std::uint32_t>(m.Tags.size());
    return m;
}

TMDMTag Tag(std::int32_t bone, TVector offset, TAxis axis = {{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}}) {
    TMDMTag t;
    t.BoneIndex = bone;
    t.Offset = offset;
    t.Axis = axis;
    return t;
}

void ExpectNear(const TVector& a, const TVector& b, float tolerance = 1e-5f) {
    EXPECT_NEAR(a.X, b.X, tolerance);
    EXPECT_NEAR(a.Y, b.Y, tolerance);
    EXPECT_NEAR(a.Z, b.Z, tolerance);
}

void ExpectEqual(const TVector& a, const TVector& b) {
    EXPECT_EQ(a.X, b.X);
    EXPECT_EQ(a.Y, b.Y);
    EXPECT_EQ(a.Z, b.Z);
}

void ExpectEqual(const TMatrix& a, const TMatrix& b) {
    for (int k = 0; k < 16; ++k)
        EXPECT_EQ(a.M[k], b.M[k]) << "element " << k;
}

struct TPoseCase {
    const char* Name;
    TMDM Model;
    TMDX Animation;
    std::uint32_t Frame;
    int Surface;
    std::function<void(const TPose&)> Check;
};

std::vector<TPoseCase> PoseCases() {
    std::vector<TPoseCase> cases;
    cases.push_back(
        {"root at the origin whatever its distance and offset angles, rotated by its angles", Mesh({}),
         Skeleton({Bone(-1, 50)}, {Angles(1000, 2000, 3000, 1234, -999)}), 0, 0, [](const TPose& m) {
             ExpectEqual(m.BonePositions.at(0), {0, 0, 0});
             const float u = 360.0f / 65536.0f;
             ExpectEqual(m.BoneMatrices.at(0),
                         MatrixMultiply(MatrixMultiply(RotationMatrixX(3000 * u), RotationMatrixY(-1000 * u)),
                                        RotationMatrixZ(2000 * u)));
         }});
    cases.push_back({"zero angles give the identity", Mesh({}),
                     Skeleton({Bone(-1, 0), Bone(0, 3)}, {Angles(0, 0, 0), Angles(0, 0, 0, 700, 800)}), 0, 0,
                     [](const TPose& m) {
                         for (std::size_t b = 0; b < 2; ++b) {
                             ExpectEqual(m.BoneMatrices.at(b), IdentityMatrix());
                             ExpectEqual(m.BoneInverses.at(b), IdentityMatrix());
                         }
                     }});
    cases.push_back(
        {"zero offset angles put the child at the parent plus (d, 0, 0), whatever the parent's rotation",
         Mesh({}),
         Skeleton({Bone(-1, 0), Bone(0, 2), Bone(1, 7)},
                  {Angles(0, 0, 0), Angles(5000, 6000, 7000, 0, 2000), Angles(0, 0, 0)}),
         0, 0, [](const TPose& m) {
             const TVector parent = m.BonePositions.at(1);
             ExpectNear(m.BonePositions.at(2), {parent.X + 7, parent.Y, parent.Z});
         }});
    cases.push_back({"offset angle 0 of 16384 turns (d, 0, 0) into (0, 0, -d): after the mirror z grows by d",
                     Mesh({}),
                     Skeleton({Bone(-1, 0), Bone(0, 3), Bone(1, 5)},
                              {Angles(0, 0, 0), Angles(0, 0, 0), Angles(0, 0, 0, Deg90, 0)}),
                     0, 0, [](const TPose& m) {
                         ExpectNear(m.BonePositions.at(1), {3, 0, 0});
                         ExpectNear(m.BonePositions.at(2), {3, 0, 5});
                     }});
    cases.push_back({"offset angle 1 of 16384 turns (d, 0, 0) into (0, -d, 0)", Mesh({}),
                     Skeleton({Bone(-1, 0), Bone(0, 4)}, {Angles(0, 0, 0), Angles(0, 0, 0, 0, Deg90)}), 0, 0,
                     [](const TPose& m) {
                         ExpectNear(m.BonePositions.at(1), {0, -4, 0});
                     }});
    cases.push_back({"one weight of 1 on an unrotated bone at p ends at (p.x + o.x, p.y - o.y, -(p.z + o.z))",
                     Mesh({Vertex({0, 0, 1}, {{2, 1.0f, {1, 2, 3}}})}),
                     Skeleton({Bone(-1, 0), Bone(0, 3), Bone(1, 5)},
                              {Angles(0, 0, 0), Angles(0, 0, 0), Angles(0, 0, 0, Deg90, 0)}),
                     0, 0, [](const TPose& m) {
                         // p = (3, 0, -5) before the mirror
                         ExpectNear(m.PosedVertices.at(0), {3 + 1, 0 - 2, -(-5 + 3)});
                         ExpectEqual(m.PosedNormals.at(0), {0, 0, -1});
                     }});
    cases.push_back({"the offset and the normal are turned by the inverse of the bone's rotation",
                     Mesh({Vertex({1, 0, 0}, {{0, 1.0f, {1, 2, 3}}})}),
                     Skeleton({Bone(-1, 0)}, {Angles(0, Deg90, 0)}), 0, 0, [](const TPose& m) {
                         // Rz(90) has rows (0, -1, 0), (1, 0, 0); its inverse maps (1, -2, 3) to (2, 1, 3).
                         ExpectNear(m.PosedVertices.at(0), {2, 1, -3});
                         // The normal is turned like the offset: (1, 0, 0) to (0, 1, 0).
                         ExpectNear(m.PosedNormals.at(0), {0, 1, 0});
                     }});
    cases.push_back({"a vertex without weights sits at the origin with a zero normal",
                     Mesh({Vertex({0, 1, 0}, {})}), Skeleton({Bone(-1, 0)}, {Angles(100, 200, 300)}), 0, 0,
                     [](const TPose& m) {
                         ExpectEqual(m.PosedVertices.at(0), {0, 0, 0});
                         ExpectEqual(m.PosedNormals.at(0), {0, 0, 0});
                     }});
    cases.push_back({"weighted sums: positions blend, normals stay unnormalised",
                     Mesh({Vertex({1, 0, 0}, {{0, 0.5f, {2, 0, 0}}, {1, 0.5f, {0, 0, 0}}})}),
                     Skeleton({Bone(-1, 0), Bone(0, 10)}, {Angles(0, 0, 0), Angles(0, Deg90, 0)}), 0, 0,
                     [](const TPose& m) {
                         ExpectNear(m.PosedVertices.at(0), {0.5f * 2 + 0.5f * 10, 0, 0});
                         ExpectNear(m.PosedNormals.at(0), {0.5f, 0.5f, 0});
                     }});
    cases.push_back({"tags: offset and axis rows by the inverse, origin moved to the bone, all mirrored",
                     Mesh({}, {Tag(1, {1, 2, 3}, {{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}})}),
                     Skeleton({Bone(-1, 0), Bone(0, 4)}, {Angles(0, 0, 0), Angles(0, Deg90, 0)}), 0, 0,
                     [](const TPose& m) {
                         ExpectNear(m.TagOrigins.at(0), {4 + 2, 1, -3});
                         ExpectNear(m.TagAxes.at(0).Rows[0], {0, 1, 0});
                         ExpectNear(m.TagAxes.at(0).Rows[1], {-1, 0, 0});
                         ExpectNear(m.TagAxes.at(0).Rows[2], {0, 0, -1});
                     }});
    cases.push_back(
        {"no tags, no vertices, no bones: empty arrays", TMDM(), Skeleton({}, {}), 0, 0, [](const TPose& m) {
             EXPECT_TRUE(m.BonePositions.empty() && m.BoneMatrices.empty() && m.BoneInverses.empty());
             EXPECT_TRUE(m.PosedVertices.empty() && m.PosedNormals.empty());
             EXPECT_TRUE(m.TagOrigins.empty() && m.TagAxes.empty());
         }});
    cases.push_back(
        {"weights and tags on bones the skeleton lacks add nothing and are placed at the origin",
         Mesh({Vertex({1, 0, 0}, {{7, 1.0f, {1, 1, 1}}, {-1, 1.0f, {1, 1, 1}}, {0, 0.5f, {2, 0, 0}}})},
              {Tag(99, {1, 2, 3}), Tag(-5, {0, 0, 0})}),
         Skeleton({Bone(-1, 0)}, {Angles(0, 0, 0)}), 0, 0, [](const TPose& m) {
             ExpectEqual(m.PosedVertices.at(0), {1, 0, 0});
             ExpectEqual(m.TagOrigins.at(0), {1, -2, -3});
             ExpectEqual(m.TagAxes.at(0).Rows[2], {0, 0, -1});
         }});
    cases.push_back({"a surface index outside the model poses bones and tags only",
                     Mesh({Vertex({1, 0, 0}, {{0, 1.0f, {1, 1, 1}}})}, {Tag(0, {0, 0, 1})}),
                     Skeleton({Bone(-1, 0)}, {Angles(0, 0, 0)}), 0, 5, [](const TPose& m) {
                         EXPECT_TRUE(m.PosedVertices.empty());
                         EXPECT_EQ(m.BonePositions.size(), 1u);
                         ExpectEqual(m.TagOrigins.at(0), {0, 0, -1});
                     }});
    cases.push_back(
        {"a parent outside the bone list places the bone like a root; missing compressed bones read zero",
         Mesh({}),
         Skeleton({Bone(-1, 0), Bone(8, 5), Bone(0, 2)}, {Angles(0, 0, 0), Angles(0, 0, 0, Deg90, 0)}), 0, 0,
         [](const TPose& m) {
             ExpectEqual(m.BonePositions.at(1), {0, 0, 0});
             ExpectEqual(m.BonePositions.at(2), {2, 0, 0});
             ExpectEqual(m.BoneMatrices.at(2), IdentityMatrix());
         }});
    cases.push_back({"a parent listed after its child places the child like a root (no stale position)",
                     Mesh({}), Skeleton({Bone(-1, 0), Bone(2, 5), Bone(0, 2)}, {Angles(0, 0, 0)}), 0, 0,
                     [](const TPose& m) {
                         ExpectEqual(m.BonePositions.at(1), {0, 0, 0});
                         ExpectEqual(m.BonePositions.at(2), {2, 0, 0});
                     }});
    return cases;
}

TEST(Pose, EdgeCases) {
    for (TPoseCase& c : PoseCases()) {
        SCOPED_TRACE(c.Name);
        TPose posed;
        PoseFrame(c.Model, c.Animation, c.Frame, c.Surface, posed);
        EXPECT_EQ(posed.BonePositions.size(), c.Animation.Bones.size());
        EXPECT_EQ(posed.TagOrigins.size(), c.Model.Tags.size());
        c.Check(posed);
    }
}

TEST(Pose, FrameAtTheCountComputesNothing) {
    TMDM m = skeltest::MakeMesh();
    TPose posed;
    const TMDX a = skeltest::MakeSkeleton(2);
    posed.BonePositions.assign(1, TVector{7, 7, 7});
    posed.PosedVertices.assign(2, TVector{8, 8, 8});
    posed.TagAxes.clear();
    for (std::uint32_t frame : {2u, 3u, 0xFFFFFFFFu}) {
        PoseFrame(m, a, frame, 0, posed);
        ASSERT_EQ(posed.BonePositions.size(), 1u);
        ExpectEqual(posed.BonePositions[0], {7, 7, 7});
        EXPECT_EQ(posed.PosedVertices.size(), 2u);
        EXPECT_TRUE(posed.TagAxes.empty() && posed.BoneMatrices.empty());
    }
    PoseFrame(m, a, 1, 0, posed);
    EXPECT_EQ(posed.BonePositions.size(), 4u);
}

TEST(Pose, MatchesTheFormulasExactly) {
    TMDM m = skeltest::MakeMesh();
    TPose posed;
    const TMDX a = skeltest::MakeSkeleton(4);
    for (std::uint32_t f = 0; f < 4; ++f) {
        SCOPED_TRACE(f);
        PoseFrame(m, a, f, 0, posed);
        const skeltest::TReferencePose r = skeltest::ReferencePose(m, a, f, 0);
        for (std::size_t b = 0; b < r.BonePositions.size(); ++b) {
            ExpectEqual(posed.BonePositions[b], r.BonePositions[b]);
            ExpectEqual(posed.BoneMatrices[b], r.BoneMatrices[b]);
            ExpectEqual(posed.BoneInverses[b], r.BoneInverses[b]);
        }
        ASSERT_EQ(posed.PosedVertices.size(), r.Vertices.size());
        for (std::size_t v = 0; v < r.Vertices.size(); ++v) {
            ExpectEqual(posed.PosedVertices[v], r.Vertices[v]);
            ExpectEqual(posed.PosedNormals[v], r.Normals[v]);
        }
        for (std::size_t t = 0; t < r.TagOrigins.size(); ++t) {
            ExpectEqual(posed.TagOrigins[t], r.TagOrigins[t]);
            for (int k = 0; k < 3; ++k)
                ExpectEqual(posed.TagAxes[t].Rows[k], r.TagAxes[t].Rows[k]);
        }
    }
}

// Any angles, extremes included: the bone matrices are the products of the math functions' rotations and the
// inverses are what the general inverse gives for them.
TEST(Pose, BoneMatricesAndInversesForAnyAngles) {
    std::vector<TMDXBone> bones;
    std::vector<TMDXCompressedBone> angles;
    const int extremes[] = {-32768, -32767, -16384, -1, 0, 1, 8192, 16384, 32767};
    for (int a0 : extremes)
        for (int a1 : extremes)
            for (int a2 : extremes) {
                bones.push_back(Bone(-1, 0));
                angles.push_back(Angles(a0, a1, a2));
            }
    std::uint32_t seed = 1;
    for (int k = 0; k < 3000; ++k) {
        const auto next = [&seed] {
            seed = seed * 1664525u + 1013904223u;
            return static_cast<int>(seed >> 16) - 32768;
        };
        bones.push_back(Bone(-1, 0));
        angles.push_back(Angles(next(), next(), next()));
    }
    const TMDX a = Skeleton(bones, angles);
    TMDM m;
    TPose posed;
    PoseFrame(m, a, 0, 0, posed);
    const float u = 360.0f / 65536.0f;
    for (std::size_t b = 0; b < bones.size(); ++b) {
        SCOPED_TRACE(b);
        const TMDXCompressedBone& c = angles[b];
        const TMatrix expected = MatrixMultiply(
            MatrixMultiply(RotationMatrixX(c.Angles[2] * u), RotationMatrixY(-(c.Angles[0] * u))),
            RotationMatrixZ(c.Angles[1] * u));
        TMatrix inverse = expected;
        MatrixInvert(inverse);
        ExpectEqual(posed.BoneMatrices[b], expected);
        ExpectEqual(posed.BoneInverses[b], inverse);
        if (HasFailure()) break;
    }
}

TEST(Pose, ArraysKeepTheirStorageWhileTheCountsStay) {
    TMDM m = skeltest::MakeShaped(2, 2, 50, 0);
    TPose posed;
    m.Surfaces[1].Vertices.resize(10);
    m.Surfaces[1].NumVerts = 10;
    const TMDX a = skeltest::MakeSkeleton(3);
    PoseFrame(m, a, 0, 0, posed);
    const TVector* vertices = posed.PosedVertices.data();
    const TMatrix* matrices = posed.BoneMatrices.data();
    const TAxis* axes = posed.TagAxes.data();
    PoseFrame(m, a, 2, 0, posed);
    EXPECT_EQ(posed.PosedVertices.data(), vertices);
    EXPECT_EQ(posed.BoneMatrices.data(), matrices);
    EXPECT_EQ(posed.TagAxes.data(), axes);
    PoseFrame(m, a, 1, 1, posed); // fewer vertices
    EXPECT_EQ(posed.PosedVertices.size(), 10u);
    EXPECT_EQ(posed.BoneMatrices.data(), matrices);
}

// The MD3 converted into an MDM/MDX pair gives back its own vertices, normals and tags at frame 0.
TEST(Pose, ConvertedMD3PosesBackToItsGeometry) {
    TMD3 md3;
    ASSERT_TRUE(md3.LoadFromFile(Fixture("md3/v_mp34.md3")));
    TMDM m;
    TPose posed;
    TMDX a;
    ASSERT_TRUE(m.LoadFromFile(Fixture("mdm/v_mp34.mdm")));
    ASSERT_TRUE(a.LoadFromFile(Fixture("mdm/v_mp34.mdx")));
    ASSERT_EQ(m.Surfaces.size(), static_cast<std::size_t>(md3.Header.NumSurfaces));
    for (std::size_t s = 0; s < m.Surfaces.size(); ++s) {
        SCOPED_TRACE(s);
        PoseFrame(m, a, 0, static_cast<int>(s), posed);
        const TSurface& src = md3.Header.Surfaces[s];
        ASSERT_EQ(posed.PosedVertices.size(), static_cast<std::size_t>(src.NumVerts));
        for (std::size_t v = 0; v < posed.PosedVertices.size(); ++v) {
            const TMD3Vertex& mv = src.Vertices[v];
            ExpectNear(posed.PosedVertices[v], {mv.X / 64.0f, mv.Y / 64.0f, mv.Z / 64.0f}, 1e-3f);
            ExpectNear(posed.PosedNormals[v], DecodeNormal(mv.Normal), 1e-4f);
            EXPECT_EQ(m.Surfaces[s].Vertices[v].TexCoords[1], 1.0f - src.TexCoords[v].T);
        }
    }
    for (std::size_t t = 0; t < m.Tags.size(); ++t) {
        ExpectNear(posed.TagOrigins[t], md3.Header.Tags[t].Origin, 1e-3f);
        for (int k = 0; k < 3; ++k)
            ExpectNear(posed.TagAxes[t].Rows[k], md3.Header.Tags[t].Axis.Rows[k], 1e-4f);
    }
    // Later frames bend it; still exactly the formulas.
    PoseFrame(m, a, 2, 1, posed);
    const skeltest::TReferencePose r = skeltest::ReferencePose(m, a, 2, 1);
    for (std::size_t v = 0; v < r.Vertices.size(); ++v)
        ExpectEqual(posed.PosedVertices[v], r.Vertices[v]);
}

// Real player meshes posed by real animations: every value finite, every vertex near the skeleton.
TEST(Pose, RealPlayerModel) {
    const std::string dir = ExtraFixturesDir();
    if (dir.empty()) GTEST_SKIP() << "TARVEL_EXTRA_FIXTURES not set";
    TMDM m;
    TPose posed;
    TMDX a;
    ASSERT_TRUE(m.LoadFromFile(dir + "/mdm/ef_temperate_axis_soldier/body.mdm"));
    ASSERT_TRUE(a.LoadFromFile(dir + "/mdm/human_anims/swim.mdx"));
    for (std::uint32_t f = 0; f < a.Frames.size(); f += 8)
        for (std::size_t s = 0; s < m.Surfaces.size(); ++s) {
            PoseFrame(m, a, f, static_cast<int>(s), posed);
            for (const TVector& p : posed.PosedVertices) {
                ASSERT_TRUE(std::isfinite(p.X) && std::isfinite(p.Y) && std::isfinite(p.Z));
                ASSERT_LT(VectorLength(p), 100.0f); // a player is about 70 units tall
            }
            const skeltest::TReferencePose r = skeltest::ReferencePose(m, a, f, s);
            for (std::size_t v = 0; v < r.Vertices.size(); ++v)
                ExpectEqual(posed.PosedVertices[v], r.Vertices[v]);
            // The normals face away from the surface as its winding does (clockwise seen from outside):
            // nearly every corner's normal points against its triangle's cross product.
            std::size_t corners = 0, outward = 0;
            for (const TMDMTriangle& t : m.Surfaces[s].Triangles) {
                const TVector& p0 = posed.PosedVertices[t.Indexes[0]];
                const TVector cross = VectorCross(VectorSub(posed.PosedVertices[t.Indexes[1]], p0),
                                                  VectorSub(posed.PosedVertices[t.Indexes[2]], p0));
                for (const std::uint32_t i : t.Indexes) {
                    ++corners;
                    if (VectorDot(cross, posed.PosedNormals[i]) < 0.0f) ++outward;
                }
            }
            EXPECT_GT(outward, corners * 85 / 100) << "surface " << s << " frame " << f;
        }
    EXPECT_EQ(posed.TagOrigins.size(), 17u);
}

} // namespace
