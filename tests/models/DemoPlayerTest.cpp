// The demo player model that the build makes (demo/generator/make_demo_player.cpp): its entries in the demo
// game archive and its loose copies, the standard skeleton, the animation list, the pose of frame 0 (upright
// as the game shows it) and the winding of its triangles.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "images/uImages.h"
#include "math/uCalc.h"
#include "models/uDefaultBones.h"
#include "models/uMD3.h"
#include "models/uMDM.h"
#include "models/uMDX.h"
#include "models/uPose.h"
#include "resources/uPK3Archive.h"
#include "support/TestSupport.h"

using namespace tarvel;

#ifdef TARVEL_DEMO_GAME_DIR

namespace {

const std::string DemoDir = TARVEL_DEMO_GAME_DIR;
const std::string ModelEntry = "models/players/demo/body.mdm";
const std::string AnimationEntry = "animations/human/base/demo.mdx";
const std::string ListEntry = "animations/human/base/demo.aninc";

std::size_t BoneIndex(const TMDX& mdx, const char* name) {
    for (std::size_t i = 0; i < mdx.Bones.size(); ++i)
        if (ArrayToName(mdx.Bones[i].Name) == name) return i;
    ADD_FAILURE() << "no bone " << name;
    return 0;
}

// The three files taken out of the demo game archive and read.
class DemoPlayer : public ::testing::Test {
  protected:
    testsupport::TempDir Tmp;
    TPK3Archive Archive;
    TMDM Model;
    TMDX Animation;
    TANINC List;
    TPose Pose; // what PoseFrame gives for Model

    void SetUp() override {
        Archive.FileName = DemoDir + "etmain/pak0.pk3";
        Archive.BaseDir = Tmp.Path();
        Archive.OpenArchive();
        for (const std::string& entry : {ModelEntry, AnimationEntry, ListEntry}) {
            TPK3Item item;
            ASSERT_TRUE(Archive.FindEntry(entry, item)) << entry;
            EXPECT_EQ(item.FullPath(), entry); // stored with exactly this path and case
            Archive.ExtractItem(item);
        }
        ASSERT_TRUE(Model.LoadFromFile(Tmp.File(ModelEntry)));
        ASSERT_TRUE(Animation.LoadFromFile(Tmp.File(AnimationEntry)));
        ASSERT_TRUE(List.LoadFromFile(Tmp.File(ListEntry)));
    }
    void TearDown() override { Archive.CloseArchive(); }
};

} // namespace

TEST_F(DemoPlayer, LooseFilesAreTheArchivedOnesAndTheShadersNameArchivedTextures) {
    const struct {
        std::string Loose, Entry;
    } pairs[] = {
        {"players/demo_body.mdm", ModelEntry},
        {"players/demo.mdx", AnimationEntry},
        {"players/demo.aninc", ListEntry},
        {"players/body.tga", "models/players/demo/body.tga"},
        {"players/head.tga", "models/players/demo/head.tga"},
    };
    for (const auto& p : pairs) {
        TPK3Item item;
        ASSERT_TRUE(Archive.FindEntry(p.Entry, item)) << p.Entry;
        Archive.ExtractItem(item);
        EXPECT_EQ(testsupport::ReadBytes(DemoDir + p.Loose), testsupport::ReadBytes(Tmp.File(p.Entry)))
            << p.Loose;
    }
    ASSERT_EQ(Model.Surfaces.size(), 2u);
    for (const TMDMSurface& s : Model.Surfaces) {
        // The shader name is a texture of the archive that the picture reader takes.
        TPK3Item item;
        ASSERT_TRUE(Archive.FindEntry(ArrayToName(s.Shader), item)) << ArrayToName(s.Shader);
        Archive.ExtractItem(item);
        TImageData image;
        EXPECT_TRUE(DecodeTGA(testsupport::ReadBytes(Tmp.File(item.FullPath())), image)) << item.FullPath();
        EXPECT_GT(image.Width, 0);
        for (const TMDMVertex& v : s.Vertices)
            for (const float st : v.TexCoords)
                ASSERT_TRUE(st >= 0.0f && st <= 1.0f) << ArrayToName(s.Name);
    }
}

TEST_F(DemoPlayer, UsesTheStandardSkeleton) {
    ASSERT_EQ(Animation.Bones.size(), DefaultBoneCount);
    for (std::size_t i = 0; i < DefaultBoneCount; ++i) {
        EXPECT_EQ(ArrayToName(Animation.Bones[i].Name), DefaultBoneNames[i]);
        EXPECT_EQ(Animation.Bones[i].Parent, DefaultBoneParents[i]) << DefaultBoneNames[i];
    }
    for (const TMDMSurface& s : Model.Surfaces) {
        ASSERT_FALSE(s.Vertices.empty());
        for (const TMDMVertex& v : s.Vertices) {
            ASSERT_FALSE(v.Weights.empty());
            float sum = 0.0f;
            for (const TMDMWeight& w : v.Weights) {
                ASSERT_GE(w.BoneIndex, 0);
                ASSERT_LT(static_cast<std::size_t>(w.BoneIndex), DefaultBoneCount);
                // The surface lists every bone its weights use.
                ASSERT_NE(
                    std::find(s.BoneRefs.begin(), s.BoneRefs.end(), static_cast<std::uint32_t>(w.BoneIndex)),
                    s.BoneRefs.end());
                sum += w.Weight;
            }
            ASSERT_NEAR(sum, 1.0f, 1e-6f);
        }
    }
    const struct {
        const char* Tag;
        const char* Bone;
    } tags[] = {{"tag_head", "Bip01 Head"}, {"tag_chest", "Bip01 Spine3"}, {"tag_weapon", "Bip01 R Hand"}};
    for (const auto& t : tags) {
        const auto tag = std::find_if(Model.Tags.begin(), Model.Tags.end(),
                                      [&t](const TMDMTag& m) { return ArrayToName(m.Name) == t.Tag; });
        ASSERT_NE(tag, Model.Tags.end()) << t.Tag;
        EXPECT_EQ(static_cast<std::size_t>(tag->BoneIndex), BoneIndex(Animation, t.Bone)) << t.Tag;
        // Bone references: the chain from the root down to the tag's bone.
        ASSERT_FALSE(tag->BoneRefs.empty());
        EXPECT_EQ(tag->BoneRefs.front(), 0u) << t.Tag;
        EXPECT_EQ(tag->BoneRefs.back(), static_cast<std::uint32_t>(tag->BoneIndex)) << t.Tag;
    }
}

TEST_F(DemoPlayer, AnimationsStayWithinTheFramesAndMove) {
    ASSERT_EQ(Animation.Frames.size(), Animation.Header.NumFrames);
    std::vector<std::string> names;
    for (const TANINCFrame& e : List.Frames)
        names.push_back(e.Name);
    EXPECT_EQ(names, (std::vector<std::string>{"idle", "walk", "wave"}));
    for (const TANINCFrame& e : List.Frames) {
        EXPECT_GE(e.FirstFrame, 0) << e.Name;
        EXPECT_GT(e.NumFrames, 1) << e.Name;
        EXPECT_GT(e.FPS, 0) << e.Name;
        EXPECT_LE(static_cast<std::int64_t>(e.FirstFrame) + e.NumFrames,
                  static_cast<std::int64_t>(Animation.Header.NumFrames))
            << e.Name;
        // Some vertex moves by more than a unit somewhere in the animation.
        std::vector<TVector> first;
        float moved = 0.0f;
        for (std::int32_t f = e.FirstFrame; f < e.FirstFrame + e.NumFrames; ++f) {
            PoseFrame(Model, Animation, static_cast<std::uint32_t>(f), 0, Pose);
            if (first.empty()) first = Pose.PosedVertices;
            for (std::size_t v = 0; v < first.size(); ++v)
                moved = std::max(moved, std::hypot(Pose.PosedVertices[v].X - first[v].X,
                                                   Pose.PosedVertices[v].Y - first[v].Y,
                                                   Pose.PosedVertices[v].Z - first[v].Z));
        }
        EXPECT_GT(moved, 1.0f) << e.Name;
    }
}

TEST_F(DemoPlayer, FrameZeroPosesAFigureTheGameShowsUpright) {
    // PoseFrame shows the game's models turned half a turn about x: the game's own player models come out
    // with the head at -z, the feet at +z, their left side at -y and their face towards +x. So must this one.
    TVector lo{std::numeric_limits<float>::max(), std::numeric_limits<float>::max(),
               std::numeric_limits<float>::max()};
    TVector hi{-lo.X, -lo.Y, -lo.Z};
    TVector headHi = hi;
    struct TCorner {
        float S, T;
        TVector P;
    };
    std::vector<TCorner> face; // the head's corners that show the face square of head.tga
    for (std::size_t s = 0; s < Model.Surfaces.size(); ++s) {
        PoseFrame(Model, Animation, 0, static_cast<int>(s), Pose);
        const bool head = ArrayToName(Model.Surfaces[s].Name) == "head";
        ASSERT_EQ(Pose.PosedVertices.size(), Model.Surfaces[s].Vertices.size());
        for (std::size_t v = 0; v < Pose.PosedVertices.size(); ++v) {
            const TVector& p = Pose.PosedVertices[v];
            ASSERT_TRUE(std::isfinite(p.X) && std::isfinite(p.Y) && std::isfinite(p.Z));
            lo = {std::min(lo.X, p.X), std::min(lo.Y, p.Y), std::min(lo.Z, p.Z)};
            hi = {std::max(hi.X, p.X), std::max(hi.Y, p.Y), std::max(hi.Z, p.Z)};
            if (!head) continue;
            headHi = {std::max(headHi.X, p.X), std::max(headHi.Y, p.Y), std::max(headHi.Z, p.Z)};
            const float* st = Model.Surfaces[s].Vertices[v].TexCoords;
            if (st[0] < 0.5f && st[1] < 0.5f) face.push_back({st[0], st[1], p});
        }
    }
    // A standing figure of the game's player size, narrower than tall, the head in the top quarter (-z).
    const float height = hi.Z - lo.Z;
    EXPECT_GE(height, 64.0f);
    EXPECT_LE(height, 72.0f);
    EXPECT_LT(hi.X - lo.X, height / 2);
    EXPECT_LT(hi.Y - lo.Y, height / 2);
    EXPECT_LT(headHi.Z, lo.Z + 0.25f * height);

    // The bones stand at the joints: from the head at -z down through the chest and the pelvis to the knees
    // and the feet at +z, the hands below the shoulders, the left side at -y, the toes ahead of the ankles.
    const auto at = [this](const char* bone) { return Pose.BonePositions[BoneIndex(Animation, bone)]; };
    EXPECT_LT(at("Bip01 Head").Z, at("Bip01 Spine3").Z);
    EXPECT_LT(at("Bip01 Spine3").Z, at("Bip01 Pelvis").Z);
    for (const char* side : {"L", "R"}) {
        const std::string b = std::string("Bip01 ") + side + " ";
        const auto bone = [&b](const char* rest) { return b + rest; };
        EXPECT_GT(at(bone("Calf").c_str()).Z, at("Bip01 Pelvis").Z) << side;
        EXPECT_GT(at(bone("Foot").c_str()).Z, at(bone("Calf").c_str()).Z) << side;
        EXPECT_GT(at(bone("Hand").c_str()).Z, at(bone("UpperArm").c_str()).Z) << side;
        EXPECT_GT(at(bone("Toe0").c_str()).X, at(bone("Foot").c_str()).X + 2.0f) << side;
        for (const char* limb : {"UpperArm", "Hand", "Foot"}) {
            const float y = at(bone(limb).c_str()).Y;
            EXPECT_TRUE(*side == 'L' ? y < -3.0f : y > 3.0f) << side << " " << limb << " at y " << y;
        }
    }
    EXPECT_NEAR(at("Bip01 L Foot").Z, hi.Z, 5.0f);

    // Facing +x: the chest ahead of the back, the face on the front of the head, upright and unmirrored (the
    // picture's top row at the top of the head, its left edge on the figure's right, as the game's own
    // models lay out their textures).
    const auto tag = [this](const char* name) {
        for (std::size_t t = 0; t < Model.Tags.size(); ++t)
            if (ArrayToName(Model.Tags[t].Name) == name) return Pose.TagOrigins[t];
        ADD_FAILURE() << "no tag " << name;
        return TVector{};
    };
    EXPECT_GT(tag("tag_chest").X, tag("tag_back").X + 4.0f);
    ASSERT_EQ(face.size(), 4u);
    for (const TCorner& a : face) {
        EXPECT_NEAR(a.P.X, headHi.X, 1e-3f);
        for (const TCorner& b : face) {
            if (a.T < b.T) {
                EXPECT_LT(a.P.Z, b.P.Z);
            }
            if (a.S < b.S) {
                EXPECT_GT(a.P.Y, b.P.Y);
            }
        }
    }

    // The frame's root height, bounds and sphere are the game's: the soles stand on the model's origin.
    const TMDXFrame& frame = Animation.Frames[0];
    EXPECT_FLOAT_EQ(frame.ParentOffset.X, 0.0f);
    EXPECT_FLOAT_EQ(frame.ParentOffset.Y, 0.0f);
    EXPECT_NEAR(frame.ParentOffset.Z, hi.Z, 0.01f);
    const float rise = frame.ParentOffset.Z;
    const struct {
        float Got, Want;
    } bounds[] = {{frame.BoundsMin.X, lo.X},
                  {frame.BoundsMax.X, hi.X},
                  {frame.BoundsMin.Y, -hi.Y},
                  {frame.BoundsMax.Y, -lo.Y},
                  {frame.BoundsMin.Z, rise - hi.Z},
                  {frame.BoundsMax.Z, rise - lo.Z},
                  {frame.LocalOrigin.Z, rise - 0.5f * (lo.Z + hi.Z)}};
    for (const auto& b : bounds)
        EXPECT_NEAR(b.Got, b.Want, 0.05f);
    EXPECT_GE(frame.Radius, 0.5f * height);
    EXPECT_LT(frame.Radius, 0.5f * std::hypot(hi.X - lo.X, hi.Y - lo.Y, height) + 0.05f);
}

TEST_F(DemoPlayer, TrianglesAreWoundAndLitLikeTheGamesModels) {
    // The game's models, as PoseFrame shows them, wind their triangles clockwise seen from outside: each
    // closed surface has a negative signed volume, and each triangle's cross product points against its
    // corners' posed normals (turned by the bones as the offsets are). Checked at rest and in turned frames
    // (walk and wave).
    for (const std::uint32_t frame : {0u, 14u, 31u}) {
        ASSERT_LT(frame, Animation.Header.NumFrames);
        for (std::size_t s = 0; s < Model.Surfaces.size(); ++s) {
            PoseFrame(Model, Animation, frame, static_cast<int>(s), Pose);
            const TMDMSurface& surface = Model.Surfaces[s];
            const std::vector<TVector>& p = Pose.PosedVertices;
            double volume = 0.0;
            for (const TMDMTriangle& t : surface.Triangles) {
                const TVector a = p[t.Indexes[0]], b = p[t.Indexes[1]], c = p[t.Indexes[2]];
                const TVector cross = VectorCross(VectorSub(b, a), VectorSub(c, a));
                volume += static_cast<double>(VectorDot(a, VectorCross(b, c))) / 6.0;
                for (const std::uint32_t i : t.Indexes) {
                    const TVector n = Pose.PosedNormals[i];
                    ASSERT_NEAR(VectorLength(n), 1.0f, 1e-3f) << ArrayToName(surface.Name);
                    ASSERT_LT(VectorDot(cross, n), -0.99f * VectorLength(cross))
                        << ArrayToName(surface.Name) << " frame " << frame;
                }
            }
            EXPECT_LT(volume, 0.0) << ArrayToName(surface.Name) << " frame " << frame;
        }
    }
}

#endif
