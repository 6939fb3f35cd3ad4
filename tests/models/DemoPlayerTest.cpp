// The demo player model that the build makes (demo/generator/make_demo_player.cpp): its entries in the demo
// game archive and its loose copies, the standard skeleton, the animation list and the pose of frame 0.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "images/uImages.h"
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
            PoseFrame(Model, Animation, static_cast<std::uint32_t>(f), 0);
            if (first.empty()) first = Model.PosedVertices;
            for (std::size_t v = 0; v < first.size(); ++v)
                moved = std::max(moved, std::hypot(Model.PosedVertices[v].X - first[v].X,
                                                   Model.PosedVertices[v].Y - first[v].Y,
                                                   Model.PosedVertices[v].Z - first[v].Z));
        }
        EXPECT_GT(moved, 1.0f) << e.Name;
    }
}

TEST_F(DemoPlayer, FrameZeroPosesAnUprightFigure) {
    TVector lo{std::numeric_limits<float>::max(), std::numeric_limits<float>::max(),
               std::numeric_limits<float>::max()};
    TVector hi{-lo.X, -lo.Y, -lo.Z};
    float headBottom = std::numeric_limits<float>::max();
    for (std::size_t s = 0; s < Model.Surfaces.size(); ++s) {
        PoseFrame(Model, Animation, 0, static_cast<int>(s));
        ASSERT_EQ(Model.PosedVertices.size(), Model.Surfaces[s].Vertices.size());
        for (const TVector& p : Model.PosedVertices) {
            ASSERT_TRUE(std::isfinite(p.X) && std::isfinite(p.Y) && std::isfinite(p.Z));
            lo = {std::min(lo.X, p.X), std::min(lo.Y, p.Y), std::min(lo.Z, p.Z)};
            hi = {std::max(hi.X, p.X), std::max(hi.Y, p.Y), std::max(hi.Z, p.Z)};
            if (ArrayToName(Model.Surfaces[s].Name) == "head") headBottom = std::min(headBottom, p.Z);
        }
    }
    // A standing figure of the game's player size, z up, narrower than tall.
    const float height = hi.Z - lo.Z;
    EXPECT_GE(height, 64.0f);
    EXPECT_LE(height, 72.0f);
    EXPECT_LT(hi.X - lo.X, height / 2);
    EXPECT_LT(hi.Y - lo.Y, height / 2);
    EXPECT_GT(headBottom, lo.Z + 0.75f * height);

    // The bones stand at the joints: head above the chest above the pelvis above the knees above the feet,
    // the left side at +y.
    const auto at = [this](const char* bone) { return Model.BonePositions[BoneIndex(Animation, bone)]; };
    EXPECT_GT(at("Bip01 Head").Z, at("Bip01 Spine3").Z);
    EXPECT_GT(at("Bip01 Spine3").Z, at("Bip01 Pelvis").Z);
    for (const char* side : {"L", "R"}) {
        const std::string b = std::string("Bip01 ") + side + " ";
        EXPECT_LT(at((b + "Calf").c_str()).Z, at("Bip01 Pelvis").Z);
        EXPECT_LT(at((b + "Foot").c_str()).Z, at((b + "Calf").c_str()).Z);
        EXPECT_LT(at((b + "Hand").c_str()).Z, at((b + "UpperArm").c_str()).Z);
        const float y = at((b + "UpperArm").c_str()).Y;
        EXPECT_TRUE(*side == 'L' ? y > 4.0f : y < -4.0f) << side;
    }
    EXPECT_NEAR(at("Bip01 L Foot").Z, lo.Z, 5.0f);
}

#endif
