// The MDS reader and the conversion to an MDM mesh and an MDX animation: tag bones leave the skeleton
// wherever they sit, the other bones are renumbered without gaps with parents, weights and bone references
// following; tags stand on the tag bone's parent with the tag bone's rotation in the reference frame.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "math/uCalc.h"
#include "models/uMD3.h"
#include "models/uMDS.h"
#include "models/uPose.h"
#include "support/MDSTestModels.h"
#include "support/SkeletalTestModels.h"
#include "support/LoadReasonCheck.h"
#include "support/TestSupport.h"

using namespace tarvel;
using namespace testsupport;

namespace {

TMDSBone Bone(const std::string& name, std::int32_t parent, std::int32_t flags = 0) {
    TMDSBone b;
    NameToArray(name, b.Name);
    b.Parent = parent;
    b.ParentDist = 2.0f;
    b.Flags = flags;
    return b;
}

TMDSTag Tag(const std::string& name, std::int32_t bone) {
    TMDSTag t;
    NameToArray(name, t.Name);
    t.BoneIndex = bone;
    return t;
}

// A model of the given bones and tags, one frame of zero angles, one surface with one vertex per bone, each
// weighted fully to its bone, and every bone referenced once.
TMDS Skeleton(std::vector<TMDSBone> bones, std::vector<TMDSTag> tags) {
    TMDS m;
    m.Bones = std::move(bones);
    m.Tags = std::move(tags);
    TMDSFrame f;
    f.Bones.assign(m.Bones.size(), TMDXCompressedBone{});
    m.Frames = {f};
    TMDSSurface s;
    NameToArray("skin", s.Name);
    for (std::size_t b = 0; b < m.Bones.size(); ++b) {
        TMDSVertex v;
        v.NumWeights = 1;
        v.Weights = {{static_cast<std::int32_t>(b), 1.0f, {1.0f, 0.0f, 0.0f}}};
        s.Vertices.push_back(v);
        s.CollapseMap.push_back(0);
        s.BoneRefs.push_back(static_cast<std::uint32_t>(b));
    }
    s.NumVerts = static_cast<std::uint32_t>(s.Vertices.size());
    s.NumBoneRefs = static_cast<std::uint32_t>(s.BoneRefs.size());
    m.Surfaces = {s};
    m.Header.NumBones = static_cast<std::uint32_t>(m.Bones.size());
    m.Header.NumTags = static_cast<std::uint32_t>(m.Tags.size());
    m.Header.NumFrames = 1;
    m.Header.NumSurfaces = 1;
    return m;
}

std::vector<std::string> Names(const TMDX& mdx) {
    std::vector<std::string> n;
    for (const TMDXBone& b : mdx.Bones)
        n.push_back(ArrayToName(b.Name));
    return n;
}

std::vector<std::int32_t> Parents(const TMDX& mdx) {
    std::vector<std::int32_t> p;
    for (const TMDXBone& b : mdx.Bones)
        p.push_back(b.Parent);
    return p;
}

void ExpectAxis(const TAxis& a, const TAxis& expected) {
    for (int r = 0; r < 3; ++r) {
        EXPECT_NEAR(a.Rows[r].X, expected.Rows[r].X, 1e-6f) << "row " << r;
        EXPECT_NEAR(a.Rows[r].Y, expected.Rows[r].Y, 1e-6f) << "row " << r;
        EXPECT_NEAR(a.Rows[r].Z, expected.Rows[r].Z, 1e-6f) << "row " << r;
    }
}

} // namespace

TEST(MDS, ReadsEverySectionOfAFile) {
    const TMDS made = mdstest::MakeMDS();
    const std::vector<std::uint8_t> bytes = mdstest::MDSBytes(made);
    // The committed fixture is these bytes.
    EXPECT_EQ(ReadBytes(Fixture("mdm/skeleton.mds")), bytes);

    TMDS m;
    ASSERT_TRUE(m.LoadFromFile(Fixture("mdm/skeleton.mds")));
    EXPECT_EQ(ArrayToName(m.Header.Name), "skeleton.mds");
    EXPECT_EQ(m.Header.LODScale, 0.5f);
    EXPECT_EQ(m.Header.LODBias, 2.0f);
    ASSERT_EQ(m.Bones.size(), 6u);
    EXPECT_EQ(ArrayToName(m.Bones[2].Name), "tag_head");
    EXPECT_EQ(m.Bones[2].Flags, 1);
    ASSERT_EQ(m.Frames.size(), 3u);
    ASSERT_EQ(m.Frames[2].Bones.size(), 6u);
    EXPECT_EQ(m.Frames[2].Bones[5].Angles[1], 211);
    EXPECT_EQ(m.Frames[1].Bones[3].Angles[0], made.Frames[1].Bones[3].Angles[0]);
    ASSERT_EQ(m.Tags.size(), 2u);
    EXPECT_EQ(ArrayToName(m.Tags[1].Name), "tag_arm");
    EXPECT_EQ(m.Tags[1].BoneIndex, 5);
    ASSERT_EQ(m.Surfaces.size(), made.Surfaces.size());
    for (std::size_t i = 0; i < m.Surfaces.size(); ++i) {
        const TMDSSurface& a = m.Surfaces[i];
        const TMDSSurface& b = made.Surfaces[i];
        EXPECT_EQ(ArrayToName(a.Name), ArrayToName(b.Name));
        ASSERT_EQ(a.Vertices.size(), b.Vertices.size());
        for (std::size_t v = 0; v < a.Vertices.size(); ++v) {
            ASSERT_EQ(a.Vertices[v].Weights.size(), b.Vertices[v].Weights.size());
            for (std::size_t w = 0; w < a.Vertices[v].Weights.size(); ++w)
                EXPECT_EQ(a.Vertices[v].Weights[w].BoneIndex, b.Vertices[v].Weights[w].BoneIndex);
            EXPECT_EQ(a.Vertices[v].TexCoords[1], b.Vertices[v].TexCoords[1]);
        }
        EXPECT_EQ(a.Triangles.size(), b.Triangles.size());
        EXPECT_EQ(a.BoneRefs, b.BoneRefs);
    }
}

TEST(MDS, RefusesCutShortAndContradictoryFiles) {
    const std::vector<std::uint8_t> good = mdstest::MDSBytes(mdstest::MakeMDS());
    TMDS m;
    for (std::size_t n = 0; n < good.size(); ++n) {
        ASSERT_FALSE(m.LoadFromMemory({good.data(), n})) << n;
        EXPECT_TRUE(IsLoadReason(m.LoadError(), "(" + std::to_string(n) + " bytes"));
        EXPECT_TRUE(m.Surfaces.empty() && m.Bones.empty() && m.Frames.empty() && m.Tags.empty());
    }
    ASSERT_TRUE(m.LoadFromMemory(good));

    const TMDS made = mdstest::MakeMDS();
    struct TCase {
        const char* What;
        std::function<void(TMDS&)> Change;
        const char* Reason; // the reason given
    };
    const TCase cases[] = {
        {"weight on a bone beyond the list",
         [](TMDS& x) { x.Surfaces[0].Vertices[0].Weights[0].BoneIndex = 6; },
         "surface 0 \"body\": vertex 0 weight 0 names bone 6, not in the bone list (6 bones)"},
        {"negative weight bone", [](TMDS& x) { x.Surfaces[0].Vertices[0].Weights[0].BoneIndex = -1; },
         "surface 0 \"body\": vertex 0 weight 0 names bone -1, not in the bone list (6 bones)"},
        {"bone reference beyond the list", [](TMDS& x) { x.Surfaces[0].BoneRefs[0] = 6; },
         "surface 0 \"body\": bone reference 0 names bone 6, not in the bone list (6 bones)"},
        {"tag on a bone beyond the list", [](TMDS& x) { x.Tags[0].BoneIndex = 6; },
         "tag 0 \"tag_head\" names bone 6, not in the bone list (6 bones)"},
        {"parent beyond the list", [](TMDS& x) { x.Bones[1].Parent = 6; },
         "bone 1 \"spine\": parent 6 is not in the bone list (6 bones)"},
        {"parent below -1", [](TMDS& x) { x.Bones[1].Parent = -2; },
         "bone 1 \"spine\": parent -2 is not in the bone list (6 bones)"},
        {"triangle corner beyond the vertices", [](TMDS& x) { x.Surfaces[0].Triangles[0].Indexes[2] = 5; },
         "surface 0 \"body\": triangle 0 refers to vertex 5 of 5"},
        {"collapse entry beyond the vertices", [](TMDS& x) { x.Surfaces[0].CollapseMap[1] = 5; },
         "surface 0 \"body\": collapse-map entry 1 refers to vertex 5 of 5"},
    };
    for (const TCase& c : cases) {
        TMDS bad = made;
        c.Change(bad);
        EXPECT_FALSE(m.LoadFromMemory(mdstest::MDSBytes(bad))) << c.What;
        EXPECT_EQ(m.LoadError(), c.Reason);
        EXPECT_TRUE(m.Bones.empty()) << c.What;
    }

    // Counts far beyond the file are refused before anything is sized.
    std::vector<std::uint8_t> bytes = good;
    const std::pair<std::size_t, const char*> fields[] = {
        {offsetof(TMDSHeader, NumFrames), "frames: 4294967280 records of 124 bytes"},
        {offsetof(TMDSHeader, NumBones), "header: NumBones = 4294967280 is more than the file can hold"},
        {offsetof(TMDSHeader, NumSurfaces),
         "header: NumSurfaces = 4294967280 is more than the file can hold"},
        {offsetof(TMDSHeader, NumTags), "header: NumTags = 4294967280 is more than the file can hold"}};
    for (const auto& [field, reason] : fields) {
        bytes = good;
        const std::uint32_t huge = 0xFFFFFFF0u;
        std::memcpy(bytes.data() + field, &huge, 4);
        EXPECT_FALSE(m.LoadFromMemory(bytes)) << field;
        EXPECT_TRUE(IsLoadReason(m.LoadError(), reason));
    }
    bytes = good;
    bytes[0] = 'X';
    EXPECT_FALSE(m.LoadFromMemory(bytes));
    EXPECT_EQ(m.LoadError(), R"(not an MDS file: ident "XDSW" at offset 0 (expected "MDSW"))");
}

TEST(MDSConversion, TagBonesLeaveTheSkeletonAndTheRestFollowsTheNewNumbers) {
    const TMDS model = mdstest::MakeMDS();
    TMDM mesh = skeltest::MakeMesh(); // something to be replaced
    TMDX animation;
    ConvertToMDMMDX(model, mesh, animation);

    const TMDX skeleton = skeltest::MakeSkeleton();
    const TMDM expected = skeltest::MakeMesh();

    EXPECT_EQ(std::memcmp(animation.Header.Ident, "MDXW", 4), 0);
    EXPECT_EQ(animation.Header.Version, 2);
    EXPECT_EQ(ArrayToName(animation.Header.Name), "skeleton.mds");
    EXPECT_EQ(animation.Header.TorsoParent, 1);
    EXPECT_EQ(animation.Header.NumBones, 4u);
    EXPECT_EQ(animation.Header.NumFrames, 3u);
    EXPECT_EQ(Names(animation), Names(skeleton));
    EXPECT_EQ(Parents(animation), Parents(skeleton));
    ASSERT_EQ(animation.Frames.size(), 3u);
    for (std::size_t f = 0; f < 3; ++f)
        for (std::size_t b = 0; b < 4; ++b) {
            const TMDXCompressedBone& got = animation.Frames[f].Bones[b];
            const TMDXCompressedBone& want = skeleton.Frames[f].Bones[b];
            for (int k = 0; k < 3; ++k)
                EXPECT_EQ(got.Angles[k], want.Angles[k]);
            EXPECT_EQ(got.Angles[3], 0);
            EXPECT_EQ(got.OfsAngles[0], want.OfsAngles[0]);
            EXPECT_EQ(got.OfsAngles[1], want.OfsAngles[1]);
        }

    EXPECT_EQ(std::memcmp(mesh.Header.Ident, "MDMW", 4), 0);
    EXPECT_EQ(mesh.Header.Version, 3);
    // The two level-of-detail numbers change places.
    EXPECT_EQ(mesh.Header.LODScale, 2.0f);
    EXPECT_EQ(mesh.Header.LODBias, 0.5f);
    ASSERT_EQ(mesh.Surfaces.size(), expected.Surfaces.size());
    for (std::size_t i = 0; i < mesh.Surfaces.size(); ++i) {
        const TMDMSurface& s = mesh.Surfaces[i];
        EXPECT_EQ(s.Ident, 9);
        EXPECT_EQ(s.ShaderIndex, 0);
        EXPECT_EQ(s.OfsVerts, 0u);
        EXPECT_EQ(ArrayToName(s.Shader), ArrayToName(expected.Surfaces[i].Shader));
        EXPECT_EQ(s.BoneRefs, expected.Surfaces[i].BoneRefs);
        EXPECT_EQ(mesh.LOD[i].VertexCount, s.NumVerts);
        EXPECT_EQ(mesh.LOD[i].LODVertexCount, s.NumVerts);
        ASSERT_EQ(s.Vertices.size(), expected.Surfaces[i].Vertices.size());
        for (std::size_t v = 0; v < s.Vertices.size(); ++v)
            for (std::size_t w = 0; w < s.Vertices[v].Weights.size(); ++w)
                EXPECT_EQ(s.Vertices[v].Weights[w].BoneIndex,
                          expected.Surfaces[i].Vertices[v].Weights[w].BoneIndex);
    }
    // Tags on the tag bones' parents, with the chain from the root.
    ASSERT_EQ(mesh.Header.NumTags, 2u);
    EXPECT_EQ(ArrayToName(mesh.Tags[0].Name), "tag_head");
    EXPECT_EQ(mesh.Tags[0].BoneIndex, 2);
    EXPECT_EQ(mesh.Tags[0].BoneRefs, (std::vector<std::uint32_t>{0, 1, 2}));
    EXPECT_EQ(mesh.Tags[0].NumBoneRefs, 3u);
    EXPECT_EQ(mesh.Tags[1].BoneIndex, 3);
    EXPECT_EQ(mesh.Tags[1].BoneRefs, (std::vector<std::uint32_t>{0, 1, 3}));

    // The converted pair poses as the original pair does, and both can be saved at once.
    TMDM original = skeltest::MakeMesh();
    TPose converted, posedOriginal;
    for (std::uint32_t f = 0; f < 3; ++f) {
        PoseFrame(mesh, animation, f, 0, converted);
        PoseFrame(original, skeleton, f, 0, posedOriginal);
        ASSERT_EQ(converted.PosedVertices.size(), posedOriginal.PosedVertices.size());
        for (std::size_t v = 0; v < converted.PosedVertices.size(); ++v) {
            EXPECT_EQ(converted.PosedVertices[v].X, posedOriginal.PosedVertices[v].X);
            EXPECT_EQ(converted.PosedVertices[v].Z, posedOriginal.PosedVertices[v].Z);
        }
    }
    TMDM meshAgain;
    TMDX animationAgain;
    ASSERT_TRUE(meshAgain.LoadFromMemory(mesh.SaveToMemory()));
    ASSERT_TRUE(animationAgain.LoadFromMemory(animation.SaveToMemory()));
    EXPECT_EQ(meshAgain.Tags.size(), 2u);
    EXPECT_EQ(animationAgain.Bones.size(), 4u);
}

TEST(MDSConversion, TagBonesAnywhereInTheList) {
    struct TCase {
        const char* What;
        std::vector<TMDSBone> Bones;
        std::vector<TMDSTag> Tags;
        std::vector<std::string> KeptNames;
        std::vector<std::int32_t> KeptParents;
        std::vector<std::string> TagNames;
        std::vector<std::int32_t> TagBones;
        std::vector<std::vector<std::uint32_t>> TagRefs;
        // New index of the bone of each vertex's weight (one vertex per MDS bone); -1: the weight is left
        // out, and so is the bone's reference.
        std::vector<std::int32_t> Weights;
    };
    const TCase cases[] = {
        {"at the start, its parent after it",
         {Bone("tag_a", 2, 1), Bone("pelvis", -1), Bone("spine", 1)},
         {Tag("tag_a", 0)},
         {"pelvis", "spine"},
         {-1, 0},
         {"tag_a"},
         {1},
         {{0, 1}},
         {1, 0, 1}},
        {"in the middle",
         {Bone("pelvis", -1), Bone("tag_m", 0, 1), Bone("spine", 0), Bone("head", 2)},
         {Tag("tag_m", 1)},
         {"pelvis", "spine", "head"},
         {-1, 0, 1},
         {"tag_m"},
         {0},
         {{0}},
         {0, 0, 1, 2}},
        {"at the end",
         {Bone("pelvis", -1), Bone("spine", 0), Bone("head", 1), Bone("tag_e", 2, 1)},
         {Tag("tag_e", 3)},
         {"pelvis", "spine", "head"},
         {-1, 0, 1},
         {"tag_e"},
         {2},
         {{0, 1, 2}},
         {0, 1, 2, 2}},
        {"without tag bones",
         {Bone("pelvis", -1), Bone("spine", 0)},
         {},
         {"pelvis", "spine"},
         {-1, 0},
         {},
         {},
         {},
         {0, 1}},
        {"a bone hung on a tag bone takes the tag bone's parent",
         {Bone("pelvis", -1), Bone("tag_x", 0, 2), Bone("gun", 1)},
         {Tag("tag_x", 1)},
         {"pelvis", "gun"},
         {-1, 0},
         {"tag_x"},
         {0},
         {{0}},
         {0, 0, 1}},
        {"a tag list shorter than the tag bones",
         {Bone("pelvis", -1), Bone("tag_1", 0, 1), Bone("tag_2", 0, 1), Bone("tag_3", 0, 1)},
         {Tag("tag_3", 3)},
         {"pelvis"},
         {-1},
         {"tag_3", "tag1", "tag2"},
         {0, 0, 0},
         {{0}, {0}, {0}},
         {0, 0, 0, 0}},
        {"a tag list longer than the tag bones",
         {Bone("pelvis", -1), Bone("tag_1", 0, 1)},
         {Tag("tag_1", 1), Tag("tag_extra", 0)},
         {"pelvis"},
         {-1},
         {"tag_1"},
         {0},
         {{0}},
         {0, 0}},
        {"a root tag bone",
         {Bone("tag_r", -1, 1), Bone("pelvis", -1)},
         {Tag("tag_r", 0)},
         {"pelvis"},
         {-1},
         {"tag_r"},
         {-1},
         {{}},
         {-1, 0}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.What);
        TMDS model = Skeleton(c.Bones, c.Tags);
        // Through the file, so that the reader accepts what the conversion is given.
        TMDS read;
        ASSERT_TRUE(read.LoadFromMemory(mdstest::MDSBytes(model)));
        TMDM mesh;
        TMDX animation;
        ConvertToMDMMDX(read, mesh, animation);
        EXPECT_EQ(Names(animation), c.KeptNames);
        EXPECT_EQ(Parents(animation), c.KeptParents);
        ASSERT_EQ(animation.Frames[0].Bones.size(), c.KeptNames.size());
        ASSERT_EQ(mesh.Tags.size(), c.TagNames.size());
        EXPECT_EQ(mesh.Header.NumTags, c.TagNames.size());
        for (std::size_t t = 0; t < mesh.Tags.size(); ++t) {
            EXPECT_EQ(ArrayToName(mesh.Tags[t].Name), c.TagNames[t]);
            EXPECT_EQ(mesh.Tags[t].BoneIndex, c.TagBones[t]);
            EXPECT_EQ(mesh.Tags[t].BoneRefs, c.TagRefs[t]);
        }
        ASSERT_EQ(mesh.Surfaces[0].Vertices.size(), c.Weights.size());
        std::vector<std::uint32_t> refs;
        for (std::size_t v = 0; v < c.Weights.size(); ++v) {
            const TMDMVertex& vertex = mesh.Surfaces[0].Vertices[v];
            if (c.Weights[v] < 0) {
                EXPECT_TRUE(vertex.Weights.empty()) << v;
                EXPECT_EQ(vertex.NumWeights, 0u) << v;
                continue;
            }
            ASSERT_EQ(vertex.Weights.size(), 1u) << v;
            EXPECT_EQ(vertex.Weights[0].BoneIndex, c.Weights[v]) << v;
            refs.push_back(static_cast<std::uint32_t>(c.Weights[v]));
        }
        EXPECT_EQ(mesh.Surfaces[0].BoneRefs, refs);
        EXPECT_EQ(mesh.Surfaces[0].NumBoneRefs, refs.size());
    }
}

// A weight or bone reference on a tag bone without a kept ancestor has no bone in the converted skeleton: it
// is left out, the vertex's other weights take its share, and the caller is told; every index left is in
// range, and the pair saves and reads back.
TEST(MDSConversion, ReferencesWithoutAKeptBoneAreLeftOut) {
    // 0 and 3 are tag bones with no kept bone above them (3 hangs on 0); 4 is a tag bone on the spine.
    TMDS model = Skeleton({Bone("tag_root", -1, 1), Bone("pelvis", -1), Bone("spine", 1),
                           Bone("tag_sub", 0, 1), Bone("tag_spine", 2, 1)},
                          {Tag("tag_root", 0)});
    TMDSSurface& s = model.Surfaces[0];
    // Vertex 1 (on the pelvis) shares a quarter of its weight with the root tag bone, vertex 2 (on the spine)
    // a half with the other tag bone below it.
    s.Vertices[1].Weights = {{1, 0.75f, {1, 0, 0}}, {0, 0.25f, {0, 1, 0}}};
    s.Vertices[2].Weights = {{2, 0.25f, {1, 0, 0}}, {3, 0.5f, {0, 1, 0}}, {4, 0.25f, {0, 0, 1}}};
    for (TMDSVertex& v : s.Vertices)
        v.NumWeights = static_cast<std::uint32_t>(v.Weights.size());
    TMDS read;
    ASSERT_TRUE(read.LoadFromMemory(mdstest::MDSBytes(model))) << read.LoadError();

    TMDM mesh;
    TMDX animation;
    TMDSConvertResult result;
    ConvertToMDMMDX(read, mesh, animation, &result);
    EXPECT_EQ(Names(animation), (std::vector<std::string>{"pelvis", "spine"}));
    EXPECT_EQ(result.DroppedWeights, 4u);         // vertices 0 and 3 whole, one each of vertices 1 and 2
    EXPECT_EQ(result.VerticesWithoutWeights, 2u); // the vertices of bones 0 and 3
    EXPECT_EQ(result.DroppedBoneRefs, 2u);
    EXPECT_EQ(result.TagsWithoutBone, 2u); // "tag_root", and "tag1" on bone 3
    EXPECT_EQ(result.Warning,
              "tag bones without a kept ancestor: 4 weights left out (the other weights of each "
              "vertex scaled to its total), 2 vertices left without weights, 2 bone references "
              "left out, 2 tags on no bone");

    const std::vector<TMDMVertex>& v = mesh.Surfaces[0].Vertices;
    ASSERT_EQ(v[1].Weights.size(), 1u);
    EXPECT_EQ(v[1].Weights[0].BoneIndex, 0);
    EXPECT_EQ(v[1].Weights[0].Weight, 1.0f);
    ASSERT_EQ(v[2].Weights.size(), 2u);
    EXPECT_EQ(v[2].Weights[0].Weight, 0.5f);
    EXPECT_EQ(v[2].Weights[1].BoneIndex, 1); // the spine stands for the tag bone on it
    EXPECT_EQ(v[2].Weights[1].Weight, 0.5f);
    EXPECT_EQ(v[2].Weights[1].Offset.Z, 1.0f);
    EXPECT_EQ(v[2].NumWeights, 2u);
    EXPECT_EQ(mesh.Surfaces[0].BoneRefs, (std::vector<std::uint32_t>{0, 1, 1}));

    // Every index of the mesh names a bone of the animation, in memory and once saved and read back.
    const auto inRange = [&](const TMDM& m) {
        for (const TMDMSurface& surface : m.Surfaces) {
            for (const TMDMVertex& vertex : surface.Vertices) {
                ASSERT_EQ(vertex.Weights.size(), vertex.NumWeights);
                for (const TMDMWeight& w : vertex.Weights) {
                    EXPECT_GE(w.BoneIndex, 0);
                    EXPECT_LT(static_cast<std::size_t>(w.BoneIndex), animation.Bones.size());
                }
            }
            ASSERT_EQ(surface.BoneRefs.size(), surface.NumBoneRefs);
            for (std::uint32_t r : surface.BoneRefs)
                EXPECT_LT(r, animation.Bones.size());
        }
    };
    inRange(mesh);
    TMDM meshAgain;
    TMDX animationAgain;
    const std::vector<std::uint8_t> saved = mesh.SaveToMemory();
    ASSERT_FALSE(saved.empty());
    ASSERT_TRUE(meshAgain.LoadFromMemory(saved)) << meshAgain.LoadError();
    ASSERT_TRUE(animationAgain.LoadFromMemory(animation.SaveToMemory())) << animationAgain.LoadError();
    inRange(meshAgain);
    TPose pose;
    PoseFrame(meshAgain, animationAgain, 0, 0, pose);
    EXPECT_EQ(pose.PosedVertices.size(), meshAgain.Surfaces[0].Vertices.size());

    // tarvel-cli converts it and passes the warning on.
    TempDir dir;
    WriteBytes(dir.File("m.mds"), mdstest::MDSBytes(model));
    std::string out;
    EXPECT_EQ(RunCommand(std::string(TARVEL_CLI_PATH) + " convert-mds " + ShellQuoted(dir.File("m.mds")) +
                             ' ' + ShellQuoted(dir.File("m.mdm")) + ' ' + ShellQuoted(dir.File("m.mdx")) +
                             " 2>&1",
                         &out),
              0);
    EXPECT_NE(out.find("tarvel-cli: warning: " + result.Warning + '\n'), std::string::npos) << out;

    // A model whose every tag bone has a kept ancestor loses nothing, and the caller hears nothing.
    ConvertToMDMMDX(mdstest::MakeMDS(), mesh, animation, &result);
    EXPECT_EQ(result.DroppedWeights + result.DroppedBoneRefs + result.TagsWithoutBone, 0u);
    EXPECT_EQ(result.Warning, "");
}

TEST(MDSConversion, MoreBonesThanTheGameHas) {
    // 300 bones, every third a tag bone on the bone before it.
    std::vector<TMDSBone> bones;
    std::vector<TMDSTag> tags;
    for (int i = 0; i < 300; ++i) {
        const bool tag = i % 3 == 2;
        bones.push_back(Bone("b" + std::to_string(i), i - 1, tag ? 1 : 0));
        if (tag) tags.push_back(Tag("t" + std::to_string(i), i));
    }
    TMDS read;
    ASSERT_TRUE(read.LoadFromMemory(mdstest::MDSBytes(Skeleton(bones, tags))));
    TMDM mesh;
    TMDX animation;
    ConvertToMDMMDX(read, mesh, animation);
    ASSERT_EQ(animation.Bones.size(), 200u);
    EXPECT_EQ(mesh.Tags.size(), 100u);
    // Kept bone 2 is MDS bone 3, whose parent (MDS bone 2) is a tag bone on MDS bone 1, kept bone 1.
    EXPECT_EQ(ArrayToName(animation.Bones[2].Name), "b3");
    EXPECT_EQ(animation.Bones[2].Parent, 1);
    EXPECT_EQ(animation.Bones[199].Parent, 198);
    EXPECT_EQ(mesh.Tags[99].BoneIndex, 199);
    EXPECT_EQ(mesh.Tags[99].BoneRefs.size(), 200u);
}

TEST(MDSConversion, TagAxesComeFromTheReferenceFrame) {
    for (auto [frames, reference] : std::vector<std::pair<std::uint32_t, std::uint32_t>>{
             {0, 0}, {1, 0}, {3813, 0}, {3814, 3812}, {4275, 3812}})
        EXPECT_EQ(MDSTagReferenceFrame(frames), reference) << frames;

    // 90 degrees is 16384 units.
    const TAxis identity{{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}};
    struct TCase {
        std::uint32_t Frames;
        std::uint32_t PosedFrame;
        std::int16_t Angles[3];
        TAxis Axis;
    };
    const TCase cases[] = {
        // Rz(angle 1): rows (c, -s, 0), (s, c, 0), (0, 0, 1).
        {3814, 3812, {0, 16384, 0}, {{{0, -1, 0}, {1, 0, 0}, {0, 0, 1}}}},
        // Rx(angle 2): rows (1, 0, 0), (0, c, -s), (0, s, c).
        {3813, 0, {0, 0, 16384}, {{{1, 0, 0}, {0, 0, -1}, {0, 1, 0}}}},
        // Ry(-angle 0): rows (c, 0, s), (0, 1, 0), (-s, 0, c) with s = sin(-90).
        {2, 0, {16384, 0, 0}, {{{0, 0, -1}, {0, 1, 0}, {1, 0, 0}}}},
        // Rx(90) * Ry(-90): the rows of Ry(-90) turned by Rx(90).
        {1, 0, {16384, 0, 16384}, {{{0, 0, -1}, {-1, 0, 0}, {0, 1, 0}}}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Frames);
        TMDS model = Skeleton({Bone("pelvis", -1), Bone("tag_a", 0, 1)}, {Tag("tag_a", 1)});
        model.Frames.assign(c.Frames, model.Frames[0]);
        model.Header.NumFrames = c.Frames;
        // The same angles in every other frame would hide which frame was read.
        for (std::size_t f = 0; f < c.Frames; ++f)
            for (int k = 0; k < 3; ++k)
                model.Frames[f].Bones[1].Angles[k] =
                    static_cast<std::int16_t>(f == c.PosedFrame ? c.Angles[k] : 5000);
        TMDM mesh;
        TMDX animation;
        ConvertToMDMMDX(model, mesh, animation);
        ASSERT_EQ(mesh.Tags.size(), 1u);
        ExpectAxis(mesh.Tags[0].Axis, c.Axis);
        EXPECT_EQ(mesh.Tags[0].Offset.X, 0.0f);
    }
    // Without frames the tags are unrotated.
    TMDS none = Skeleton({Bone("pelvis", -1), Bone("tag_a", 0, 1)}, {Tag("tag_a", 1)});
    none.Frames.clear();
    none.Header.NumFrames = 0;
    TMDM mesh;
    TMDX animation;
    ConvertToMDMMDX(none, mesh, animation);
    ASSERT_EQ(mesh.Tags.size(), 1u);
    ExpectAxis(mesh.Tags[0].Axis, identity);
}

TEST(MDSConversion, RealPlayerModel) {
    const std::string dir = ExtraFixturesDir();
    if (dir.empty()) GTEST_SKIP() << "TARVEL_EXTRA_FIXTURES is not set";
    TMDS model;
    ASSERT_TRUE(model.LoadFromFile(dir + "/mds/rtcw_multi/body.mds"));
    EXPECT_EQ(model.Header.NumFrames, 4275u);
    EXPECT_EQ(model.Bones.size(), 70u);
    EXPECT_EQ(model.Tags.size(), 17u);
    EXPECT_EQ(model.Surfaces.size(), 4u);

    TMDM mesh;
    TMDX animation;
    ConvertToMDMMDX(model, mesh, animation);
    // The game's standard skeleton is left when the tag bones are gone.
    ASSERT_EQ(animation.Bones.size(), 53u);
    EXPECT_EQ(ArrayToName(animation.Bones[6].Name), "Bip01 Head");
    EXPECT_EQ(mesh.Tags.size(), 17u);
    EXPECT_EQ(ArrayToName(mesh.Tags[0].Name), "tag_head");
    EXPECT_EQ(mesh.Tags[0].BoneIndex, 6); // on the head
    EXPECT_EQ(mesh.Tags[0].BoneRefs, (std::vector<std::uint32_t>{0, 1, 2, 3, 4, 5, 6}));
    // Frame 3812 is the reference: its tag bone rotation is the tag's axis (rows of unit length).
    for (const TMDMTag& t : mesh.Tags)
        for (const TVector& r : t.Axis.Rows)
            EXPECT_NEAR(r.X * r.X + r.Y * r.Y + r.Z * r.Z, 1.0f, 1e-5f);

    // Saved and read back as the game's formats.
    TMDM meshAgain;
    TMDX animationAgain;
    ASSERT_TRUE(meshAgain.LoadFromMemory(mesh.SaveToMemory()));
    ASSERT_TRUE(animationAgain.LoadFromMemory(animation.SaveToMemory()));
    EXPECT_EQ(animationAgain.Frames.size(), 4275u);
    EXPECT_TRUE(meshAgain.HasLOD());
    // Posed, the head is above the feet (the game's "up" is -z after the mirror).
    TPose posed;
    PoseFrame(meshAgain, animationAgain, 0, 0, posed);
    ASSERT_EQ(posed.TagOrigins.size(), 17u);
    EXPECT_LT(posed.TagOrigins[0].Z, posed.TagOrigins[13].Z); // tag_head, tag_footleft
}
