// MDS writing: MDM + MDX -> MDS -> (MDS reader + conversion) -> MDM + MDX gives the mesh and animation back
// within the angle unit, every player model the tests have; the tag bones place the tags where posing the
// mesh does; what an MDS cannot carry is warned about, and what it cannot hold is refused.
#include <gtest/gtest.h>

#include <algorithm>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <functional>

#include "models/uMD3.h"
#include "models/uMDS.h"
#include "models/uPose.h"
#include "support/SkeletalTestModels.h"
#include "support/TestSupport.h"

using namespace tarvel;
using namespace testsupport;
namespace fs = std::filesystem;

namespace {

// One compressed angle unit in radians; a rotation rounded to the unit moves a unit vector by at most about
// 1.5 units (three angles, half a unit each).
constexpr float UnitRadians = 2.0f * 3.14159265f / 65536.0f;

TMDS WriteAndRead(const TMDM& mesh, const TMDX& animation, TMDSBuildResult& built) {
    TMDS model;
    EXPECT_TRUE(ConvertToMDS(mesh, animation, model, &built)) << built.Error;
    const std::vector<std::uint8_t> bytes = model.SaveToMemory();
    EXPECT_FALSE(bytes.empty());
    TMDS read;
    EXPECT_TRUE(read.LoadFromMemory(bytes)) << read.LoadError();
    return read;
}

void ExpectAxisNear(const TAxis& a, const TAxis& b, float tolerance) {
    for (int r = 0; r < 3; ++r) {
        EXPECT_NEAR(a.Rows[r].X, b.Rows[r].X, tolerance) << "row " << r;
        EXPECT_NEAR(a.Rows[r].Y, b.Rows[r].Y, tolerance) << "row " << r;
        EXPECT_NEAR(a.Rows[r].Z, b.Rows[r].Z, tolerance) << "row " << r;
    }
}

float Distance(const TVector& a, const TVector& b) {
    const double x = a.X - b.X, y = a.Y - b.Y, z = a.Z - b.Z;
    return static_cast<float>(std::sqrt(x * x + y * y + z * z));
}

float Length(const TVector& v) {
    return Distance(v, {0, 0, 0});
}

// Rows of unit length at right angles to each other, turning the right way round (determinant 1).
bool IsRotation(const TAxis& a) {
    double m[3][3];
    for (int r = 0; r < 3; ++r) {
        m[r][0] = a.Rows[r].X;
        m[r][1] = a.Rows[r].Y;
        m[r][2] = a.Rows[r].Z;
    }
    const auto dot = [&m](int i, int j) { return m[i][0] * m[j][0] + m[i][1] * m[j][1] + m[i][2] * m[j][2]; };
    const double det = m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) -
                       m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
                       m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
    constexpr double Tolerance = 1e-4;
    return std::fabs(dot(0, 0) - 1) < Tolerance && std::fabs(dot(1, 1) - 1) < Tolerance &&
           std::fabs(dot(2, 2) - 1) < Tolerance && std::fabs(dot(0, 1)) < Tolerance &&
           std::fabs(dot(0, 2)) < Tolerance && std::fabs(dot(1, 2)) < Tolerance &&
           std::fabs(det - 1) < Tolerance;
}

bool Warned(const TMDSBuildResult& built, const std::string& text) {
    for (const std::string& w : built.Warnings)
        if (w.find(text) != std::string::npos) return true;
    return false;
}

// The mesh and animation back from the MDS equal the originals: surfaces and animation exactly, tags on their
// bones with the skeleton's bone references and their axes within the angle unit, offsets 0 (the conversion
// reads none). The frames' angle 3 comes back 0.
void ExpectRoundTrip(const TMDM& mesh, const TMDX& animation) {
    TMDSBuildResult built;
    const TMDS model = WriteAndRead(mesh, animation, built);
    TMDM mesh2;
    TMDX animation2;
    TMDSConvertResult converted;
    ConvertToMDMMDX(model, mesh2, animation2, &converted);
    EXPECT_EQ(converted.Warning, "");
    // Warned of: only what these files hold that an MDS cannot carry.
    std::size_t expectedWarnings = 0;
    for (const TMDMSurface& s : mesh.Surfaces)
        expectedWarnings += s.ShaderIndex != 0 ? 1u : 0u;
    for (const TMDXBone& b : animation.Bones)
        expectedWarnings += b.Flags != 0 ? 1u : 0u;
    // A tag's bone references other than its bone's chain to the root (real meshes have such: the conversion
    // makes them from the skeleton) are told too.
    const auto chainToRoot = [&animation](std::int32_t bone) {
        std::vector<std::uint32_t> chain;
        while (bone >= 0 && static_cast<std::size_t>(bone) < animation.Bones.size() &&
               chain.size() < animation.Bones.size()) {
            chain.push_back(static_cast<std::uint32_t>(bone));
            bone = animation.Bones[static_cast<std::size_t>(bone)].Parent;
        }
        std::reverse(chain.begin(), chain.end());
        return chain;
    };
    std::vector<bool> refsCarried;
    for (const TMDMTag& t : mesh.Tags) {
        expectedWarnings += IsRotation(t.Axis) ? 0u : 1u;
        refsCarried.push_back(chainToRoot(t.BoneIndex) == t.BoneRefs);
        expectedWarnings += refsCarried.back() ? 0u : 1u;
    }
    EXPECT_EQ(built.Warnings.size(), expectedWarnings);

    EXPECT_EQ(ArrayToName(mesh2.Header.Name), ArrayToName(mesh.Header.Name));
    EXPECT_EQ(mesh2.Header.LODScale, mesh.Header.LODScale);
    EXPECT_EQ(mesh2.Header.LODBias, mesh.Header.LODBias);
    ASSERT_EQ(mesh2.Surfaces.size(), mesh.Surfaces.size());
    for (std::size_t i = 0; i < mesh.Surfaces.size(); ++i) {
        SCOPED_TRACE("surface " + std::to_string(i));
        const TMDMSurface& a = mesh.Surfaces[i];
        const TMDMSurface& b = mesh2.Surfaces[i];
        EXPECT_EQ(ArrayToName(b.Name), ArrayToName(a.Name));
        EXPECT_EQ(ArrayToName(b.Shader), ArrayToName(a.Shader));
        EXPECT_EQ(b.MinLOD, a.MinLOD);
        ASSERT_EQ(b.Vertices.size(), a.Vertices.size());
        for (std::size_t v = 0; v < a.Vertices.size(); ++v) {
            const TMDMVertex& va = a.Vertices[v];
            const TMDMVertex& vb = b.Vertices[v];
            ASSERT_EQ(vb.Weights.size(), va.Weights.size()) << "vertex " << v;
            EXPECT_EQ(std::memcmp(&static_cast<const TMDMVertexFields&>(va),
                                  &static_cast<const TMDMVertexFields&>(vb), sizeof(TMDMVertexFields)),
                      0)
                << "vertex " << v;
            if (!va.Weights.empty()) {
                EXPECT_EQ(
                    std::memcmp(va.Weights.data(), vb.Weights.data(), sizeof(TMDMWeight) * va.Weights.size()),
                    0)
                    << "vertex " << v;
            }
        }
        ASSERT_EQ(b.Triangles.size(), a.Triangles.size());
        for (std::size_t t = 0; t < a.Triangles.size(); ++t)
            for (int k = 0; k < 3; ++k)
                EXPECT_EQ(b.Triangles[t].Indexes[k], a.Triangles[t].Indexes[k]);
        EXPECT_EQ(b.CollapseMap, a.CollapseMap);
        EXPECT_EQ(b.BoneRefs, a.BoneRefs);
    }
    ASSERT_EQ(mesh2.Tags.size(), mesh.Tags.size());
    for (std::size_t t = 0; t < mesh.Tags.size(); ++t) {
        SCOPED_TRACE("tag " + std::to_string(t));
        const TMDMTag& a = mesh.Tags[t];
        const TMDMTag& b = mesh2.Tags[t];
        EXPECT_EQ(ArrayToName(b.Name), ArrayToName(a.Name));
        EXPECT_EQ(b.BoneIndex, a.BoneIndex);
        if (refsCarried[t])
            EXPECT_EQ(b.BoneRefs, a.BoneRefs);
        else
            EXPECT_TRUE(Warned(built, "tag " + std::to_string(t) + " \"" + ArrayToName(a.Name) +
                                          "\": bone references not carried"));
        if (IsRotation(a.Axis))
            ExpectAxisNear(b.Axis, a.Axis, 1.5f * UnitRadians + 1e-5f);
        else
            EXPECT_TRUE(Warned(built, "tag " + std::to_string(t) + " \"" + ArrayToName(a.Name) +
                                          "\": the axis is not a rotation"));
        EXPECT_EQ(Length(b.Offset), 0.0f);
    }

    EXPECT_EQ(animation2.Header.TorsoParent, animation.Header.TorsoParent);
    ASSERT_EQ(animation2.Bones.size(), animation.Bones.size());
    for (std::size_t b = 0; b < animation.Bones.size(); ++b)
        EXPECT_EQ(std::memcmp(&animation2.Bones[b], &animation.Bones[b], sizeof(TMDXBone)), 0)
            << "bone " << b;
    ASSERT_EQ(animation2.Frames.size(), animation.Frames.size());
    for (std::size_t f = 0; f < animation.Frames.size(); ++f) {
        const TMDXFrame& a = animation.Frames[f];
        const TMDXFrame& b = animation2.Frames[f];
        EXPECT_EQ(std::memcmp(&static_cast<const TMDXFrameFields&>(a),
                              &static_cast<const TMDXFrameFields&>(b), sizeof(TMDXFrameFields)),
                  0)
            << "frame " << f;
        ASSERT_EQ(b.Bones.size(), a.Bones.size());
        for (std::size_t k = 0; k < a.Bones.size(); ++k) {
            TMDXCompressedBone expected = a.Bones[k];
            expected.Angles[3] = 0;
            EXPECT_EQ(std::memcmp(&b.Bones[k], &expected, sizeof expected), 0)
                << "frame " << f << " bone " << k;
        }
    }
}

// Posing the MDS skeleton (tag bones as bones) puts each tag bone where posing the mesh puts its tag, within
// the rounding of its direction to the angle unit.
void ExpectTagBonesAtTheTags(const TMDM& mesh, const TMDX& animation) {
    TMDSBuildResult built;
    const TMDS model = WriteAndRead(mesh, animation, built);
    TMDX skeleton;
    skeleton.Bones = model.Bones;
    skeleton.Frames = model.Frames;
    skeleton.Header.NumBones = static_cast<std::uint32_t>(model.Bones.size());
    skeleton.Header.NumFrames = static_cast<std::uint32_t>(model.Frames.size());
    const TMDM none;
    const std::uint32_t frames = animation.Header.NumFrames;
    for (std::uint32_t f : {0u, frames / 3, frames / 2, frames - 1}) {
        if (f >= frames) continue;
        TPose tags;
        TPose bones;
        PoseFrame(mesh, animation, f, -1, tags);
        PoseFrame(none, skeleton, f, -1, bones);
        for (std::size_t t = 0; t < mesh.Tags.size(); ++t) {
            const TMDSTag& tag = model.Tags[t];
            const TVector& want = tags.TagOrigins[t];
            const TVector& got = bones.BonePositions[static_cast<std::size_t>(tag.BoneIndex)];
            const float offset = Length(mesh.Tags[t].Offset);
            EXPECT_LE(Distance(got, want), offset * 1.5f * UnitRadians + 2e-5f * (1.0f + Length(want)))
                << "frame " << f << " tag " << ArrayToName(tag.Name);
        }
    }
}

struct PlayerFiles {
    const char* What;
    std::string Mesh, Animation;
    std::string SkipWhy; // not empty: the files are not there
};

std::vector<PlayerFiles> Players() {
    const std::string demo = std::string(TARVEL_BUILD_DIR) + "/demo/players/";
    std::vector<PlayerFiles> players = {
        {"v_mp34 fixture", Fixture("mdm/v_mp34.mdm"), Fixture("mdm/v_mp34.mdx"), ""},
        {"skeleton fixture", Fixture("mdm/skeleton.mdm"), Fixture("mdm/skeleton.mdx"), ""},
        {"demo player", demo + "demo_body.mdm", demo + "demo.mdx",
         fs::exists(demo + "demo_body.mdm") ? "" : "the demo player is not built"},
    };
    const std::string extra = ExtraFixturesDir();
    for (const char* body : {"ef_temperate_axis_soldier/body.mdm", "ef_temperate_allied_soldier/body.mdm",
                             "jaymod_undressed/undressed.mdm"})
        players.push_back({body, extra + "/mdm/" + body, extra + "/mdm/human_anims/swim.mdx",
                           extra.empty() ? "TARVEL_EXTRA_FIXTURES is not set" : ""});
    return players;
}

TEST(MDSWrite, PlayerModelsComeBackThroughAnMDS) {
    std::vector<std::string> skipped;
    for (const PlayerFiles& p : Players()) {
        SCOPED_TRACE(p.What);
        if (!p.SkipWhy.empty()) {
            skipped.push_back(std::string(p.What) + ": " + p.SkipWhy);
            continue;
        }
        TMDM mesh;
        TMDX animation;
        ASSERT_TRUE(mesh.LoadFromFile(p.Mesh)) << mesh.LoadError();
        ASSERT_TRUE(animation.LoadFromFile(p.Animation)) << animation.LoadError();
        ExpectRoundTrip(mesh, animation);
        ExpectTagBonesAtTheTags(mesh, animation);
    }
    if (!skipped.empty()) {
        std::string why;
        for (const std::string& s : skipped)
            why += s + "; ";
        GTEST_SKIP() << "not all player models were there: " << why;
    }
}

TEST(MDSWrite, SyntheticMeshComesBackAndItsTagBonesSitAtTheTags) {
    const TMDM mesh = skeltest::MakeMesh();
    const TMDX animation = skeltest::MakeSkeleton(5);
    ExpectRoundTrip(mesh, animation);
    ExpectTagBonesAtTheTags(mesh, animation);
    // The layout: the skeleton's bones, then one flagged bone per tag on the tag's bone.
    TMDS model;
    ASSERT_TRUE(ConvertToMDS(mesh, animation, model));
    ASSERT_EQ(model.Bones.size(), animation.Bones.size() + mesh.Tags.size());
    for (std::size_t t = 0; t < mesh.Tags.size(); ++t) {
        const TMDSBone& bone = model.Bones[animation.Bones.size() + t];
        EXPECT_EQ(bone.Flags, MDSTagBoneFlag);
        EXPECT_EQ(bone.Parent, mesh.Tags[t].BoneIndex);
        EXPECT_FLOAT_EQ(bone.ParentDist, Length(mesh.Tags[t].Offset));
        EXPECT_EQ(ArrayToName(bone.Name), ArrayToName(mesh.Tags[t].Name));
        EXPECT_EQ(model.Tags[t].BoneIndex, static_cast<std::int32_t>(animation.Bones.size() + t));
    }
    // Vertex 2 weighs 0.75 on bone 3: its fixed parent.
    EXPECT_EQ(model.Surfaces[0].Vertices[2].FixedParent, 3);
}

// Axes made from angles come back as the same rotation, at a right angle 0 too (where angles 1 and 2 turn
// about one line and only their difference counts).
TEST(MDSWrite, TagAxesBecomeTheirAngles) {
    const std::int16_t cases[][3] = {
        {0, 0, 0},       {1000, -2000, 3000},    {-16000, 12345, -321}, {16384, 500, 0},
        {-16384, 0, 77}, {32767, 32767, -32768}, {8000, -30000, 20000}};
    for (const auto& angles : cases) {
        SCOPED_TRACE(std::to_string(angles[0]) + " " + std::to_string(angles[1]) + " " +
                     std::to_string(angles[2]));
        TMDM mesh = skeltest::MakeMesh();
        const TMDX animation = skeltest::MakeSkeleton(2);
        TMDXCompressedBone c{};
        for (int k = 0; k < 3; ++k)
            c.Angles[k] = angles[k];
        mesh.Tags[0].Axis = MDSTagAxis(c);
        TMDS model;
        TMDSBuildResult built;
        ASSERT_TRUE(ConvertToMDS(mesh, animation, model, &built));
        EXPECT_TRUE(built.Warnings.empty());
        const TMDXCompressedBone& written = model.Frames[1].Bones[animation.Bones.size()];
        ExpectAxisNear(MDSTagAxis(written), mesh.Tags[0].Axis, 2e-4f);
    }
}

struct WarningCase {
    const char* What;
    std::function<void(TMDM&, TMDX&)> Change;
    const char* Warning; // a part of the one warning expected
};

TEST(MDSWrite, WarnsOfWhatAnMDSDoesNotCarry) {
    const std::vector<WarningCase> cases = {
        {"surface shader index", [](TMDM& m, TMDX&) { m.Surfaces[0].ShaderIndex = 3; },
         "surface 0 \"body\": shader index 3 not carried"},
        {"bone flags", [](TMDM&, TMDX& a) { a.Bones[1].Flags = 1; }, "bone 1 \"spine\": flags 1 not carried"},
        {"tag on no bone", [](TMDM& m, TMDX&) { m.Tags[1].BoneIndex = 99; },
         "tag 1 \"tag_arm\": bone 99 is not in the skeleton"},
        {"tag bone references", [](TMDM& m, TMDX&) { m.Tags[0].BoneRefs = {2}; },
         "tag 0 \"tag_head\": bone references not carried"},
        {"tag axis scaled",
         [](TMDM& m, TMDX&) {
             m.Tags[0].Axis.Rows[0] = {2, 0, 0};
         },
         "tag 0 \"tag_head\": the axis is not a rotation"},
        {"no frames",
         [](TMDM&, TMDX& a) {
             a.Frames.clear();
             a.Header.NumFrames = 0;
         },
         "no frames: the tags' axes and offsets not carried"},
    };
    TMDS clean;
    TMDSBuildResult none;
    ASSERT_TRUE(ConvertToMDS(skeltest::MakeMesh(), skeltest::MakeSkeleton(), clean, &none));
    EXPECT_TRUE(none.Warnings.empty());
    for (const WarningCase& c : cases) {
        SCOPED_TRACE(c.What);
        TMDM mesh = skeltest::MakeMesh();
        TMDX animation = skeltest::MakeSkeleton();
        c.Change(mesh, animation);
        TMDS model;
        TMDSBuildResult built;
        ASSERT_TRUE(ConvertToMDS(mesh, animation, model, &built)) << built.Error;
        ASSERT_EQ(built.Warnings.size(), 1u);
        EXPECT_NE(built.Warnings[0].find(c.Warning), std::string::npos) << built.Warnings[0];
        // Whatever was left out, the file is one the reader takes.
        TMDS read;
        EXPECT_TRUE(read.LoadFromMemory(model.SaveToMemory())) << read.LoadError();
    }
}

TEST(MDSWrite, RefusesWhatAnMDSCannotHold) {
    const std::vector<WarningCase> cases = {
        {"weight on no bone", [](TMDM& m, TMDX&) { m.Surfaces[0].Vertices[0].Weights[0].BoneIndex = 4; },
         "surface 0 \"body\": vertex 0 weight 0 names bone 4, not in the skeleton (4 bones)"},
        {"negative weight bone", [](TMDM& m, TMDX&) { m.Surfaces[0].Vertices[1].Weights[0].BoneIndex = -1; },
         "vertex 1 weight 0 names bone -1"},
        {"bone reference on no bone", [](TMDM& m, TMDX&) { m.Surfaces[0].BoneRefs.back() = 7; },
         "names bone 7, not in the skeleton"},
        {"triangle past the vertices", [](TMDM& m, TMDX&) { m.Surfaces[0].Triangles[0].Indexes[1] = 5; },
         "a triangle names vertex 5 of 5"},
        {"collapse map past the vertices", [](TMDM& m, TMDX&) { m.Surfaces[0].CollapseMap[0] = 9; },
         "the collapse map names vertex 9 of 5"},
        {"frame of another bone count", [](TMDM&, TMDX& a) { a.Frames[1].Bones.pop_back(); },
         "frame 1 holds 3 bones, the skeleton 4"},
        {"weight count", [](TMDM& m, TMDX&) { m.Surfaces[0].Vertices[2].NumWeights = 1; },
         "the weight count differs"},
        {"surface count", [](TMDM& m, TMDX&) { m.Header.NumSurfaces = 5; }, "surface or tag count"},
        {"bone count", [](TMDM&, TMDX& a) { a.Header.NumBones = 2; }, "frame or bone count"},
    };
    for (const WarningCase& c : cases) {
        SCOPED_TRACE(c.What);
        TMDM mesh = skeltest::MakeMesh();
        TMDX animation = skeltest::MakeSkeleton();
        c.Change(mesh, animation);
        TMDS model;
        model.Bones.resize(3); // emptied
        TMDSBuildResult built;
        EXPECT_FALSE(ConvertToMDS(mesh, animation, model, &built));
        EXPECT_NE(built.Error.find(c.Warning), std::string::npos) << built.Error;
        EXPECT_TRUE(model.Bones.empty());
        EXPECT_TRUE(model.Surfaces.empty());
        EXPECT_TRUE(model.SaveToMemory().size() == sizeof(TMDSHeader));
    }
}

TEST(MDSWrite, SavingReplacesTheFileOnlyAfterSuccess) {
    TempDir dir;
    const std::string file = dir.File("out.mds");
    TMDSBuildResult built;
    ASSERT_TRUE(SaveAsMDS(file, skeltest::MakeMesh(), skeltest::MakeSkeleton(), &built));
    const std::vector<std::uint8_t> written = ReadBytes(file);
    TMDS read;
    ASSERT_TRUE(read.LoadFromFile(file)) << read.LoadError();
    EXPECT_EQ(read.Header.NumBones, 6u);
    EXPECT_EQ(read.Header.NumTags, 2u);
    // A refused conversion leaves the file as it was.
    TMDM bad = skeltest::MakeMesh();
    bad.Surfaces[0].Vertices[0].Weights[0].BoneIndex = 40;
    EXPECT_FALSE(SaveAsMDS(file, bad, skeltest::MakeSkeleton(), &built));
    EXPECT_FALSE(built.Error.empty());
    EXPECT_EQ(ReadBytes(file), written);
    // A model that contradicts its counts writes nothing.
    read.Header.NumFrames += 1;
    EXPECT_TRUE(read.SaveToMemory().empty());
    EXPECT_FALSE(read.SaveToFile(file));
    EXPECT_EQ(ReadBytes(file), written);
}

} // namespace
