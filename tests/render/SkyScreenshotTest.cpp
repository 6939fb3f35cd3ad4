// The sky box around the camera, the screenshot passes and the texture read-back of the preview, on real
// pixels (Mesa under Xvfb).
#include <gtest/gtest.h>

#include <GL/gl.h>

#include "RenderTestSupport.h"
#include "render/uCamera.h"
#include "render/uScreenshot.h"
#include "render/uSkyBox.h"
#include "support/TestSupport.h"

using namespace tarvel;
using namespace rendertest;
using namespace testsupport;

namespace {

std::vector<std::uint8_t> Solid(int w, int h, TRGB c) {
    std::vector<std::uint8_t> out;
    for (int i = 0; i < w * h; ++i)
        out.insert(out.end(), {static_cast<std::uint8_t>(c.R), static_cast<std::uint8_t>(c.G),
                               static_cast<std::uint8_t>(c.B), 255});
    return out;
}

// Six faces of 8 x 8 in a folder: the back face red above its middle and green below, the others plain
// colours of their own.
void WriteSky(const TempDir& dir, const std::string& base, bool withTop = true) {
    const std::vector<std::pair<const char*, TRGB>> plain = {{"Left", {200, 0, 200}},
                                                             {"Right", {0, 200, 200}},
                                                             {"Bottom", {90, 60, 30}},
                                                             {"Top", {0, 0, 255}},
                                                             {"Front", {255, 255, 0}}};
    for (const auto& [suffix, colour] : plain)
        if (withTop || std::string(suffix) != "Top")
            WriteTGA(dir.File(base + suffix + ".tga"), 8, 8, false, Solid(8, 8, colour));
    std::vector<std::uint8_t> back = Solid(8, 4, {0, 255, 0}); // bottom rows first
    const std::vector<std::uint8_t> upper = Solid(8, 4, {255, 0, 0});
    back.insert(back.end(), upper.begin(), upper.end());
    WriteTGA(dir.File(base + "Back.tga"), 8, 8, false, back);
}

struct SkyScene {
    TShownView V;
    TMD3 Model = Quad(32.0f);
    TempDir Dir;

    SkyScene() {
        V.GL.Textures.AddSearchFolder(Dir.Path() + "/");
        TViewScene& s = V.View->Scene();
        s.SkyBoxShown = [this] { return V.GL.SkyBox.Shown(); };
        s.DrawSkyBox = [this] { V.GL.SkyBox.DrawSky(V.GL.Camera); };
        s.ModelKind = mkMD3;
        s.MD3 = &Model;
        V.View->ResetView();
    }
};

bool IsBackgroundGradient(TRGB c) {
    return c.B > c.R && c.B > 190 && c.R >= 95 && c.R <= 170;
}

} // namespace

TEST(SkyBox, TheBoxIsDrawnAroundTheCameraBehindTheModelAndAMissingFaceSwitchesItOff) {
    EXPECT_EQ(SkyHalfWidth, 2857.142822265625f);
    EXPECT_EQ(SkyHalfHeight, 1428.5714111328125f);

    SkyScene s;
    TSkyBox& sky = s.V.GL.SkyBox;
    // Before loading, and loaded but not switched on: the gradient.
    EXPECT_FALSE(sky.Shown());
    WriteSky(s.Dir, "sky");
    ASSERT_TRUE(sky.LoadSky("sky"));
    EXPECT_EQ(sky.Faces[sfLeft].Name, "skyLeft");
    EXPECT_EQ(sky.Faces[sfBack].Name, "skyBack");
    EXPECT_NE(sky.DisplayList, 0u);
    EXPECT_FALSE(sky.Shown());
    TPicture p = s.V.Draw();
    EXPECT_TRUE(IsBackgroundGradient(p.At(3, 90)));

    // Switched on: looking along -Z the back face fills the view around the model, its upper half (t from 0.5
    // to 1) above the eye and its lower half below; the model stays in front.
    sky.SetEnabled(true);
    EXPECT_TRUE(sky.Shown());
    p = s.V.Draw();
    EXPECT_TRUE(IsRed(p.At(3, 90))) << p.At(3, 90).R << " " << p.At(3, 90).G << " " << p.At(3, 90).B;
    EXPECT_TRUE(IsRed(p.At(196, 60)));
    EXPECT_TRUE(IsGreen(p.At(3, 110)));
    EXPECT_TRUE(IsGreen(p.At(196, 140)));
    EXPECT_TRUE(IsGrey(p.At(100, 100))) << "the model in front of the box";
    EXPECT_EQ(p.Count(IsBackgroundGradient), 0);
    // Turning the camera round to look along +Z shows the front face.
    s.V.GL.Camera.ViewPoint = {0.0f, 0.0f, 1000.0f};
    p = s.V.Draw();
    EXPECT_TRUE(IsYellow(p.At(3, 90)));
    s.V.GL.Camera.ViewPoint = {0.0f, 0.0f, 0.0f};

    // A sky of which one face is missing: nothing of it is kept and the box is off, even when switched on.
    WriteSky(s.Dir, "other", false);
    const std::size_t textures = s.V.GL.Textures.LoadedTextures.size();
    EXPECT_FALSE(sky.LoadSky("other"));
    EXPECT_FALSE(sky.Enabled);
    EXPECT_EQ(sky.DisplayList, 0u);
    for (const TTexture& face : sky.Faces) {
        EXPECT_TRUE(face.Name.empty());
        EXPECT_EQ(face.TextureId, 0);
    }
    EXPECT_LT(s.V.GL.Textures.LoadedTextures.size(), textures) << "the faces loaded before the gap are freed";
    sky.SetEnabled(true);
    EXPECT_FALSE(sky.Shown());
    p = s.V.Draw();
    EXPECT_TRUE(IsBackgroundGradient(p.At(3, 90)));

    // Without a context nothing loads.
    s.V.GL.Shutdown();
    EXPECT_FALSE(sky.LoadSky("sky"));
}

TEST(Screenshot, TheMaskCoversTheModelAndTheColourPassHasABlackBackground) {
    TShownView v;
    TViewScene& scene = v.View->Scene();
    TScreenshotPixels shot;

    // An empty scene: every alpha byte 0 and a black picture.
    ASSERT_TRUE(CaptureScreenshot(v.GL, scene, v.View->State(), shot));
    EXPECT_EQ(shot.Width, 200);
    EXPECT_EQ(shot.Height, 200);
    ASSERT_EQ(shot.Bgra.size(), 200u * 200u * 4u);
    std::size_t lit = 0;
    for (std::uint8_t b : shot.Bgra)
        lit += b != 0;
    EXPECT_EQ(lit, 0u);

    // A white quad: its pixels are opaque in the mask and lit grey, the rest transparent black; the colour
    // pass stays on screen.
    TMD3 model = Quad(32.0f);
    scene.ModelKind = mkMD3;
    scene.MD3 = &model;
    v.View->ResetView();
    ASSERT_TRUE(CaptureScreenshot(v.GL, scene, v.View->State(), shot));
    int opaque = 0, mismatched = 0;
    for (std::size_t i = 0; i < 200u * 200u; ++i) {
        const std::uint8_t* px = &shot.Bgra[i * 4];
        const bool coloured = px[0] + px[1] + px[2] > 0;
        opaque += px[3] == 255;
        mismatched += coloured != (px[3] == 255) || (px[3] != 0 && px[3] != 255);
    }
    EXPECT_GT(opaque, 150 * 150);
    EXPECT_LT(opaque, 180 * 180);
    EXPECT_EQ(mismatched, 0);
    const std::uint8_t* centre = &shot.Bgra[(100u * 200u + 100u) * 4];
    EXPECT_TRUE(IsGrey({centre[2], centre[1], centre[0]}));
    EXPECT_EQ(shot.Bgra[3], 0) << "the bottom-left corner";
    const TPicture shown = v.Read();
    EXPECT_EQ(shown.At(100, 100).R, centre[2]);
    EXPECT_EQ(shown.At(2, 2).R + shown.At(2, 2).G + shown.At(2, 2).B, 0);
    // Lighting was only off for the mask: the switch is as it was.
    EXPECT_TRUE(scene.Lighting);
    EXPECT_FALSE(scene.MaskMode);

    // Another page is active: nothing.
    scene.ViewPageActive = false;
    EXPECT_FALSE(CaptureScreenshot(v.GL, scene, v.View->State(), shot));
}

TEST(TexturePreview, ReadBackGivesLevelZeroWithOrWithoutAlpha) {
    TShownView v;
    TempDir dir;
    // 2 x 2, bottom row red and green, top row blue and half-transparent white.
    WriteTGA(dir.File("p.tga"), 2, 2, true,
             {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 128});
    const std::uint32_t id = v.GL.Textures.LoadTexture(dir.File("p.tga"));
    ASSERT_NE(id, 0u);
    std::int32_t w = 0, h = 0;
    std::vector<std::uint8_t> px;
    ASSERT_TRUE(v.GL.Textures.ReadTexture(id, true, w, h, px));
    EXPECT_EQ(w, 2);
    EXPECT_EQ(h, 2);
    EXPECT_EQ(
        px, (std::vector<std::uint8_t>{255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 128}));
    ASSERT_TRUE(v.GL.Textures.ReadTexture(id, false, w, h, px));
    EXPECT_EQ(px, (std::vector<std::uint8_t>{255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 255, 255}));
    EXPECT_FALSE(v.GL.Textures.ReadTexture(0, false, w, h, px));
}
