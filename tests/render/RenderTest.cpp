// The context, the texture manager, the frame and the MD3 drawing, checked on real pixels (Mesa under Xvfb).
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QMouseEvent>
#include <QOpenGLContext>
#include <QWheelEvent>
#include <QtGui/qopenglcontext_platform.h>
#include <cmath>

#include <GL/gl.h>

#include "RenderTestSupport.h"
#include "images/uImages.h"
#include "render/uCamera.h"
#include "render/uDrawMD3.h"
#include "render/uDrawMDM.h"
#include "resources/uQ3Shaders.h"
#include "support/SkeletalTestModels.h"
#include "support/TestSupport.h"

using namespace tarvel;

using namespace rendertest;
using namespace testsupport;

namespace {

// The two sky colours of a fresh installation: top (100, 138, 203), bottom (166, 201, 240).
bool IsBackground(TRGB c) {
    return c.R >= 95 && c.R <= 170 && c.G >= 133 && c.G <= 205 && c.B >= 198 && c.B <= 244 && c.B > c.R;
}

std::vector<std::uint8_t> Fill(int w, int h,
                               const std::function<std::vector<std::uint8_t>(int x, int y)>& f) {
    std::vector<std::uint8_t> out;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const auto p = f(x, y);
            out.insert(out.end(), p.begin(), p.end());
        }
    return out;
}

// A view showing a fitted quad of side 64 (it covers about 172 of 200 pixels); stage textures come from files
// written into a temporary folder.
struct QuadScene {
    TShownView V;
    TMD3 Model;
    TShaders Shaders;
    TempDir Dir;

    explicit QuadScene(std::int32_t shaderIndex = -1) : Model(Quad(32.0f, shaderIndex)) {
        TViewScene& s = V.View->Scene();
        s.ModelKind = mkMD3;
        s.MD3 = &Model;
        s.Shaders = &Shaders;
        V.View->ResetView();
    }
    std::uint32_t Texture(const std::string& name, int w, int h, bool alpha,
                          const std::vector<std::uint8_t>& rgba) {
        WriteTGA(Dir.File(name), w, h, alpha, rgba);
        return V.GL.Textures.LoadTexture(Dir.File(name));
    }
};

TEST(Render, ContextFacts) {
    TShownView v;
    EXPECT_TRUE(v.GL.IsActive());
    EXPECT_GT(v.GL.MaxTextureUnits, 0);
    EXPECT_EQ(v.GL.QueryMaxTextureUnits(), v.GL.MaxTextureUnits);
    EXPECT_TRUE(v.GL.HasExtension("GL_ARB_multitexture"));
    EXPECT_TRUE(v.GL.HasExtension("ARB_multitex")); // a plain substring test
    EXPECT_FALSE(v.GL.HasExtension("GL_no_such_extension"));
    EXPECT_TRUE(v.GL.HasMultitexture());
    // The window system's extensions count too; vertical sync is set where the platform offers it (Xvfb's GLX
    // does not).
    EXPECT_TRUE(v.GL.HasExtension("GLX_") || v.GL.HasExtension("EGL_"));
    const bool egl = v.GL.RenderContext()->nativeInterface<QNativeInterface::QEGLContext>() != nullptr;
    EXPECT_EQ(v.GL.HasSwapControl(),
              egl || v.GL.HasExtension("GLX_EXT_swap_control") || v.GL.HasExtension("GLX_MESA_swap_control"));
    EXPECT_EQ(v.GL.SwapInterval, 1);
    EXPECT_NEAR(v.GL.FieldOfView, 53.130104, 1e-5);
    EXPECT_EQ(v.GL.ViewWidth, 200);
    EXPECT_EQ(v.GL.ViewHeight, 200);

    const QSurfaceFormat f = v.GL.RenderContext()->format();
    EXPECT_EQ(f.swapBehavior(), QSurfaceFormat::DoubleBuffer);
    EXPECT_GE(f.depthBufferSize(), 24);
    EXPECT_EQ(f.redBufferSize(), 8);
    EXPECT_EQ(f.greenBufferSize(), 8);
    EXPECT_EQ(f.blueBufferSize(), 8);

    // The default state.
    v.GL.MakeCurrent();
    GLboolean mask[4] = {};
    glGetBooleanv(GL_COLOR_WRITEMASK, mask);
    EXPECT_FALSE(mask[3]);
    EXPECT_FALSE(glIsEnabled(GL_FOG));
    EXPECT_FALSE(glIsEnabled(GL_DITHER));
    GLint fogMode = 0;
    glGetIntegerv(GL_FOG_MODE, &fogMode);
    EXPECT_EQ(fogMode, GL_LINEAR);

    // A second initialisation changes nothing.
    QOpenGLContext* before = v.GL.RenderContext();
    v.GL.InitializeOnWindow(v.View.get());
    EXPECT_EQ(v.GL.RenderContext(), before);
}

TEST(Render, ErrorsAndLifecycle) {
    TOGL gl;
    std::vector<std::string> shown;
    std::vector<std::int32_t> quits;
    gl.ShowError = [&](const std::string& caption, const std::string& text) {
        shown.push_back(caption + ": " + text);
    };
    gl.RequestQuit = [&](std::int32_t code) { quits.push_back(code); };

    // Before initialisation nothing needs or touches GL.
    EXPECT_FALSE(gl.IsActive());
    gl.PresentFrame();
    gl.ApplyProjection();
    gl.SetPixelProjection();
    const float colour[4] = {1, 1, 1, 1};
    gl.SetFog(GL_LINEAR, colour, GL_FASTEST, 1, 2, 0.3f);
    EXPECT_FALSE(gl.PixelProjection);
    EXPECT_EQ(gl.QueryMaxTextureUnits(), -1);
    EXPECT_FALSE(gl.HasExtension("GL_ARB_multitexture"));
    EXPECT_EQ(gl.Textures.LoadTexture(Fixture("tga/oa_q3j_blue.tga")), 0u); // no context, no texture
    EXPECT_FALSE(gl.MakeCurrent());
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0], "OpenGL Error: The render-context could not be made current.");
    EXPECT_EQ(quits, std::vector<std::int32_t>{-5});

    gl.InitializeOnWindow(nullptr);
    EXPECT_EQ(shown.back(), "OpenGL Error: The device-context could not be determined");
    EXPECT_EQ(quits.back(), -1);

    // -6 shows its message and does not end the program.
    gl.ReportError(glerrNoTexture);
    EXPECT_EQ(shown.back(), "OpenGL Error: A texture could not be created.");
    EXPECT_EQ(quits.size(), 2u);
    EXPECT_EQ(TOGL::ErrorText(-2), "The pixel-format could not be determined.");
    EXPECT_EQ(TOGL::ErrorText(-3), "The pixel-format could not be set.");
    EXPECT_EQ(TOGL::ErrorText(-4), "The render-context could not be made.");
    EXPECT_EQ(TOGL::ErrorText(-7), "A compiled list could not be created");
    EXPECT_EQ(TOGL::ErrorText(-8), "OpenGL Error");

    // After Shutdown the context is gone: MakeCurrent reports -5 again.
    TShownView v;
    v.GL.ShowError = gl.ShowError;
    v.GL.RequestQuit = gl.RequestQuit;
    EXPECT_NE(v.GL.Textures.LoadTexture(Fixture("tga/oa_q3j_blue.tga")), 0u);
    v.GL.Shutdown();
    EXPECT_FALSE(v.GL.IsActive());
    EXPECT_TRUE(v.GL.Textures.LoadedTextures.empty());
    EXPECT_FALSE(v.GL.MakeCurrent());
    EXPECT_EQ(quits.back(), -5);
}

TEST(Render, ResizeViewKeepsAnUnchangedSize) {
    TShownView v;
    v.GL.MakeCurrent();
    auto projectionIsIdentity = [] {
        GLfloat m[16];
        glGetFloatv(GL_PROJECTION_MATRIX, m);
        for (int i = 0; i < 16; ++i)
            if (m[i] != ((i % 5 == 0) ? 1.0f : 0.0f)) return false;
        return true;
    };
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    v.GL.ResizeView(200, 200);
    EXPECT_TRUE(projectionIsIdentity());
    v.GL.ResizeView(200, 100);
    EXPECT_FALSE(projectionIsIdentity());
    GLint viewport[4] = {};
    glGetIntegerv(GL_VIEWPORT, viewport);
    EXPECT_EQ(viewport[2], 200);
    EXPECT_EQ(viewport[3], 100);
    EXPECT_EQ(v.GL.ViewHeight, 100);
}

TEST(Render, GradientBackground) {
    TShownView v;
    const TPicture p = v.Draw(); // no model: the gradient only
    const TRGB top = p.At(100, 0);
    const TRGB bottom = p.At(100, 199);
    EXPECT_NEAR(top.R, 100, 2);
    EXPECT_NEAR(top.G, 138, 2);
    EXPECT_NEAR(top.B, 203, 2);
    EXPECT_NEAR(bottom.R, 166, 2);
    EXPECT_NEAR(bottom.G, 201, 2);
    EXPECT_NEAR(bottom.B, 240, 2);
    EXPECT_EQ(p.Count(IsBackground), 200 * 200);

    // A rectangle given right-to-left and bottom-to-top draws the same quad.
    v.GL.MakeCurrent();
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT);
    v.GL.DrawGradient({150, 120, 50, 20}, 0x0000FF, 0xFF0000);
    v.GL.PresentFrame();
    const TPicture q = v.Read();
    EXPECT_TRUE(IsRed(q.At(60, 22)));
    EXPECT_TRUE(IsBlue(q.At(140, 117)));
    EXPECT_EQ(q.At(40, 60).R + q.At(40, 60).G + q.At(40, 60).B, 0);
    EXPECT_EQ(q.At(100, 130).R + q.At(100, 130).B, 0);
    EXPECT_EQ(q.Count([](TRGB c) { return c.R + c.G + c.B > 0; }), 100 * 100);
}

TEST(Render, UntexturedModelIsWhiteAndLit) {
    QuadScene s;
    EXPECT_EQ(s.V.View->State().CameraDistance, 74);
    TPicture lit = s.V.Draw();
    // The quad covers the middle, lit grey; the corners show the gradient.
    EXPECT_TRUE(IsGrey(lit.At(100, 100)));
    EXPECT_LT(lit.At(100, 100).R, 250);
    EXPECT_TRUE(IsBackground(lit.At(2, 2)));
    EXPECT_TRUE(IsBackground(lit.At(197, 197)));
    const int model = lit.Count(IsGrey);
    EXPECT_GT(model, 150 * 150);
    EXPECT_LT(model, 180 * 180);
    EXPECT_EQ(model + lit.Count(IsBackground), 200 * 200);

    // Without lighting the colour is plain white.
    s.V.View->SetLighting(false);
    const TPicture unlit = s.V.Read();
    EXPECT_EQ(unlit.At(100, 100).R, 255);
    EXPECT_EQ(unlit.At(100, 100).G, 255);
    EXPECT_EQ(unlit.At(100, 100).B, 255);
    EXPECT_EQ(unlit.Count([](TRGB c) { return c.R == 255 && c.G == 255 && c.B == 255; }), model);

    // Turned away (180 degrees about Y) the quad shows its back and is culled.
    s.V.View->State().ModelRotation = {0, 180, 0};
    EXPECT_EQ(s.V.Draw().Count(IsBackground), 200 * 200);
}

TEST(Render, ShowTagsDrawsAxesAndOrigin) {
    QuadScene s;
    const float r = std::sqrt(0.5f);
    AddTag(s.Model, {0, 0, 0}, TAxis{{{1, 0, 0}, {0, 1, 0}, {-r, -r, 0}}});
    TPicture p = s.V.Draw();
    EXPECT_EQ(p.Count(IsRed) + p.Count(IsGreen) + p.Count(IsBlue) + p.Count(IsYellow), 0);

    s.V.View->SetShowTags(true);
    p = s.V.Draw();
    // 10 units at distance 74 are about 27 pixels: red to the right, green up, blue to the lower left, all
    // drawn over the model; the yellow origin in the middle.
    EXPECT_TRUE(IsRed(p.At(115, 100)) || IsRed(p.At(115, 99)));
    EXPECT_TRUE(IsGreen(p.At(100, 85)) || IsGreen(p.At(99, 85)));
    EXPECT_TRUE(p.Near(90, 110, 1, IsBlue));
    EXPECT_TRUE(p.Near(100, 100, 1, IsYellow));
    EXPECT_GE(p.Count(IsRed), 20);
    EXPECT_GE(p.Count(IsGreen), 20);
    EXPECT_GE(p.Count(IsBlue), 15);
    EXPECT_LE(p.Count(IsYellow), 4);
    EXPECT_FALSE(p.Near(70, 100, 3, IsRed)); // nothing on the other side
    EXPECT_FALSE(p.Near(100, 120, 3, IsGreen));

    // Without tags only the origin point.
    TMD3 plain = Quad(32.0f);
    s.V.View->Scene().MD3 = &plain;
    p = s.V.Draw();
    EXPECT_EQ(p.Count(IsRed) + p.Count(IsGreen) + p.Count(IsBlue), 0);
    EXPECT_TRUE(p.Near(100, 100, 1, IsYellow));
}

TEST(Render, TexturedStageShowsItsColours) {
    QuadScene s(0);
    // Left half red, right half blue.
    const std::uint32_t tex = s.Texture("halves.tga", 8, 8, false, Fill(8, 8, [](int x, int) {
                                            return x < 4 ? std::vector<std::uint8_t>{255, 0, 0, 255}
                                                         : std::vector<std::uint8_t>{0, 0, 255, 255};
                                        }));
    ASSERT_NE(tex, 0u);
    EXPECT_FALSE(s.V.GL.Textures.TextureHasAlpha(tex));
    s.Shaders.AddTexture("halves", 0);
    s.Shaders.Shaders[0].Stages[0].GLTexture = tex;
    const TPicture p = s.V.Draw();
    // The lit white base pass modulated by the texture, filtered with the background behind; the specular
    // highlight adds a little white.
    const TRGB left = p.At(57, 100);
    const TRGB right = p.At(143, 100);
    EXPECT_GT(left.R, 50);
    EXPECT_LT(std::max(left.G, left.B), 15);
    EXPECT_GT(right.B, 50);
    EXPECT_LT(std::max(right.R, right.G), 15);
    EXPECT_EQ(s.Shaders.Shaders[0].Stages[0].StageIndex, 0);
    EXPECT_TRUE(IsBackground(p.At(2, 100)));
    // The plain texture is a filter over the lit white pass drawn with it in one batch: it multiplies the
    // white surface, never the picture behind the model, so another sky leaves the quad's colours alone.
    s.V.View->Scene().SkyTopColor = 0x00FFFF00;
    s.V.View->Scene().SkyBottomColor = 0x0000FF00;
    const TPicture sky = s.V.Draw();
    for (const int x : {57, 143}) {
        const TRGB a = p.At(x, 100), b = sky.At(x, 100);
        EXPECT_LE(std::abs(a.R - b.R) + std::abs(a.G - b.G) + std::abs(a.B - b.B), 3) << x;
    }
    // An additive stage still adds to what lies behind: the quad takes the sky's colour.
    s.Shaders.Shaders[0].Stages[0].BlendSrc = ShaderBlend::One;
    s.Shaders.Shaders[0].Stages[0].BlendDst = ShaderBlend::One;
    EXPECT_GT(s.V.Draw().At(57, 100).G, 150);
    s.Shaders.Shaders[0].Stages[0].BlendSrc = ShaderBlend::DstColor;
    s.Shaders.Shaders[0].Stages[0].BlendDst = ShaderBlend::Zero;
    s.V.View->Scene().SkyTopColor = DefaultSkyTopColor;
    s.V.View->Scene().SkyBottomColor = DefaultSkyBottomColor;

    // A surface whose index is outside the database is drawn white.
    s.Model.Header.Surfaces[0].Shaders[0].Index = 5;
    s.V.View->SetLighting(false);
    EXPECT_EQ(s.V.Read().At(57, 100).G, 255);
    // The scene's per-surface list overrides the stored index.
    const std::vector<std::int32_t> objects = {0};
    s.V.View->Scene().SurfaceShaders = &objects;
    const TRGB again = s.V.Draw().At(57, 100);
    EXPECT_GT(again.R, 30);
    EXPECT_EQ(again.G, 0);
}

TEST(Render, AlphaTestedStageCutsTransparentTexels) {
    QuadScene s(0);
    // Left half transparent, right half opaque green.
    const std::uint32_t tex = s.Texture("cut.tga", 8, 8, true, Fill(8, 8, [](int x, int) {
                                            return x < 4 ? std::vector<std::uint8_t>{255, 0, 0, 0}
                                                         : std::vector<std::uint8_t>{0, 255, 0, 255};
                                        }));
    ASSERT_NE(tex, 0u);
    EXPECT_TRUE(s.V.GL.Textures.TextureHasAlpha(tex));
    s.Shaders.LoadShaderFromText("s\n{\n{\nmap cut.tga\nalphaFunc GE128\nblendFunc blend\n}\n}", "s", "s", 0);
    TShaderTexture& st = s.Shaders.Shaders[0].Stages.at(0);
    st.GLTexture = tex;
    st.HasAlpha = true;
    const TPicture p = s.V.Draw();
    // Without the white pass the stage replaces the colour, and its alpha test removes the left half.
    EXPECT_TRUE(IsBackground(p.At(57, 100)));
    EXPECT_TRUE(IsGreen(p.At(143, 100)));
    EXPECT_EQ(p.At(143, 100).G, 255);
    const int green = p.Count(IsGreen);
    EXPECT_GT(green, 70 * 150);
    EXPECT_LT(green, 90 * 180);

    // The same texture without an alpha function keeps the white pass and cuts nothing (opaque blend here).
    st.AlphaFunc = 0;
    st.BlendSrc = ShaderBlend::One;
    st.BlendDst = ShaderBlend::Zero;
    const TPicture q = s.V.Draw();
    EXPECT_FALSE(IsBackground(q.At(57, 100)));
    EXPECT_GT(q.At(57, 100).R, 30);
    EXPECT_GT(q.At(143, 100).G, 30);
}

TEST(Render, StagesBeyondTheUnitsAreDrawnInBatches) {
    QuadScene s(0);
    auto solid = [](std::uint8_t r, std::uint8_t g, std::uint8_t b) {
        return Fill(8, 8, [=](int, int) { return std::vector<std::uint8_t>{r, g, b, 255}; });
    };
    const std::uint32_t white = s.Texture("white.tga", 8, 8, false, solid(255, 255, 255));
    const std::uint32_t halves = s.Texture("halves.tga", 8, 8, false, Fill(8, 8, [](int x, int) {
                                               return x < 4 ? std::vector<std::uint8_t>{255, 0, 0, 255}
                                                            : std::vector<std::uint8_t>{0, 0, 255, 255};
                                           }));
    s.Shaders.LoadShaderFromText("s\n{\n{\nmap a\n}\n{\nmap b\n}\n{\nmap c\nblendfunc gl_one gl_zero\n}\n}",
                                 "s", "s", 0);
    auto& stages = s.Shaders.Shaders[0].Stages;
    ASSERT_EQ(stages.size(), 3u);
    stages[0].GLTexture = white;
    stages[0].BlendSrc = ShaderBlend::One;
    stages[0].BlendDst = ShaderBlend::Zero;
    stages[1].GLTexture = halves; // replaces the colour on unit 0 of the second batch
    stages[2].GLTexture = white;  // modulates it on unit 1

    s.V.View->Scene().TextureUnits = 2;
    s.V.View->SetLighting(false);
    s.V.GL.MakeCurrent();
    const TPicture p = s.V.Read();
    EXPECT_TRUE(IsRed(p.At(57, 100)));
    EXPECT_TRUE(IsBlue(p.At(143, 100)));
    EXPECT_EQ(stages[2].StageIndex, 2);

    // Counting the batches: white + 3 stages in units of 2 is two batches; with 8 units one.
    EXPECT_EQ(DrawMD3(s.V.GL, s.V.View->Scene()), 2);
    s.V.View->Scene().TextureUnits = 8;
    EXPECT_EQ(DrawMD3(s.V.GL, s.V.View->Scene()), 1);
    s.V.View->Scene().TextureUnits = 1;
    EXPECT_EQ(DrawMD3(s.V.GL, s.V.View->Scene()), 4);
}

TEST(Render, FrameOutsideTheModelIsNeverDrawn) {
    QuadScene s;
    s.V.View->SetLighting(false);
    const int model = s.V.Read().Count([](TRGB c) { return c.R == 255 && c.G == 255; });
    s.V.View->Scene().CurrentFrame = 7; // one frame only
    EXPECT_EQ(s.V.Draw().Count([](TRGB c) { return c.R == 255 && c.G == 255; }), model);
    s.V.View->Scene().CurrentFrame = -3;
    EXPECT_EQ(s.V.Draw().Count([](TRGB c) { return c.R == 255 && c.G == 255; }), model);
}

TEST(Render, TextureManager) {
    TShownView v;
    TObjTexture& t = v.GL.Textures;
    TempDir dir;
    // (100, 50, 25) and (200, 100, 50) at gamma 2.
    WriteTGA(dir.File("g.tga"), 2, 1, true, {100, 50, 25, 7, 200, 100, 50, 9});
    WriteTGA(dir.File("plain.tga"), 1, 1, false, {1, 2, 3, 255});
    WriteBytes(dir.File("x.raw"), {1, 2, 3});
    t.AddSearchFolder(dir.Path());

    const std::uint32_t g = t.LoadTextureWithGamma("g", 2.0f);
    ASSERT_NE(g, 0u);
    EXPECT_EQ(t.Gamma, 1.0f);
    EXPECT_TRUE(t.TextureHasAlpha(g));
    v.GL.MakeCurrent();
    glBindTexture(GL_TEXTURE_2D, g);
    std::uint8_t px[8] = {};
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, px);
    EXPECT_EQ(std::vector<std::uint8_t>(px, px + 8),
              (std::vector<std::uint8_t>{200, 100, 50, 7, 255, 127, 63, 9}));

    // Once loaded, a file keeps its first gamma; one entry per resolved path, whatever the spelling.
    EXPECT_EQ(t.LoadTextureWithGamma(dir.File("g.tga"), 1.0f), g);
    EXPECT_EQ(t.LoadTexture(dir.Path() + "\\g.tga"), g);
    ASSERT_EQ(t.LoadedTextures.size(), 1u);
    EXPECT_EQ(t.LoadedTextures[0].Width, 2);
    EXPECT_EQ(t.LoadedTextures[0].Height, 1);

    const std::uint32_t plain = t.LoadTexture("plain.tga");
    ASSERT_NE(plain, 0u);
    EXPECT_NE(plain, g);
    EXPECT_FALSE(t.TextureHasAlpha(plain));
    EXPECT_EQ(t.LoadTexture("x.raw"), 0u);
    EXPECT_EQ(t.LoadTexture("missing"), 0u);
    EXPECT_EQ(t.LoadedTextures.size(), 2u);

    // JPEG and BMP: mipmapped RGB textures.
    const std::uint32_t jpg = t.LoadTexture(Fixture("images/etl_backtile.jpg"));
    const std::uint32_t bmp = t.LoadTexture(Fixture("images/etl_header.bmp"));
    ASSERT_NE(jpg, 0u);
    ASSERT_NE(bmp, 0u);
    EXPECT_FALSE(t.TextureHasAlpha(jpg));
    std::string ext;
    std::int32_t w = 0, h = 0;
    EXPECT_TRUE(t.ImageSize(Fixture("images/etl_header.bmp"), ext, w, h));
    EXPECT_EQ(w, 150);
    EXPECT_EQ(t.LoadedTextures.back().Height, 57);

    t.DeleteTexture(0);
    t.DeleteTexture(987654);
    EXPECT_EQ(t.LoadedTextures.size(), 4u);
    t.DeleteTexture(plain);
    EXPECT_EQ(t.LoadedTextures.size(), 3u);
    EXPECT_FALSE(glIsTexture(plain));
    EXPECT_FALSE(t.TextureHasAlpha(plain));
    t.DeleteAllTextures();
    EXPECT_TRUE(t.LoadedTextures.empty());
    EXPECT_FALSE(glIsTexture(g));
    EXPECT_FALSE(glIsTexture(jpg));

    // The shader database releases its stage textures through the manager.
    TShaders db;
    db.AddTexture("g", 0);
    db.Shaders[0].Stages[0].GLTexture = t.LoadTexture("g");
    const std::uint32_t again = db.Shaders[0].Stages[0].GLTexture;
    EXPECT_TRUE(glIsTexture(again));
    db.ReleaseTextures(0, t);
    EXPECT_FALSE(glIsTexture(again));
    EXPECT_TRUE(t.LoadedTextures.empty());
}

TEST(Render, RealModels) {
    TShownView v;
    TMD3 model;
    ASSERT_TRUE(model.LoadFromFile(Fixture("md3/v_mp34.md3")));
    ASSERT_GT(model.Header.NumTags, 0);
    TViewScene& s = v.View->Scene();
    s.ModelKind = mkMD3;
    s.MD3 = &model;
    s.ShowTags = true;
    v.View->ResetView();
    const TPicture p = v.Read();
    const int background = p.Count(IsBackground);
    // A long, thin weapon seen from above (its Z axis points at the camera): visible, lit white (no
    // textures), fitted into the view.
    EXPECT_LT(background, 200 * 200 - 1000);
    EXPECT_GT(p.Count(IsGrey), 500);
    EXPECT_TRUE(IsBackground(p.At(100, 10)) && IsBackground(p.At(100, 190)));
    EXPECT_FALSE(IsBackground(p.At(40, 100)));
    EXPECT_FALSE(IsBackground(p.At(160, 100)));
    EXPECT_GT(p.Count(IsRed) + p.Count(IsGreen) + p.Count(IsBlue), 10);

    // The largest model, every frame.
    TMD3 big;
    ASSERT_TRUE(big.LoadFromFile(Fixture("md3/grenade_launcher.md3")));
    s.MD3 = &big;
    v.View->ResetView();
    for (std::int32_t f = 0; f < big.Header.NumFrames; ++f) {
        s.CurrentFrame = f;
        v.View->DrawView();
    }
    const TPicture g = v.Read();
    EXPECT_LT(g.Count(IsBackground), 200 * 200 - 2000);
}

TEST(Render, MouseOnTheWindow) {
    QuadScene s;
    TGLView& view = *s.V.View;
    auto send = [&](QEvent::Type type, QPointF at, Qt::MouseButtons buttons,
                    Qt::KeyboardModifiers mods = {}) {
        QMouseEvent e(type, at, view.mapToGlobal(at),
                      type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, buttons, mods);
        QGuiApplication::sendEvent(&view, &e);
    };
    send(QEvent::MouseMove, {50, 50}, Qt::NoButton);
    send(QEvent::MouseMove, {60, 60}, Qt::LeftButton);
    EXPECT_NEAR(view.State().ModelRotation.Y, 2.0f, 1e-4f);
    EXPECT_NEAR(view.State().ModelRotation.X, 10.0f, 1e-4f);
    // The turned quad no longer fills the same pixels.
    const int turned = s.V.Read().Count(IsBackground);

    // The wheel: one step down moves the camera 5 units away.
    const std::int32_t d = view.State().CameraDistance;
    QWheelEvent wheel({100, 100}, view.mapToGlobal(QPointF(100, 100)), {}, {0, -120}, Qt::NoButton, {},
                      Qt::NoScrollPhase, false);
    QGuiApplication::sendEvent(&view, &wheel);
    EXPECT_EQ(view.State().CameraDistance, d + 5);
    EXPECT_GT(s.V.Read().Count(IsBackground), turned);

    // Double click resets; with "Lock View" nothing moves.
    send(QEvent::MouseButtonDblClick, {60, 60}, Qt::LeftButton);
    EXPECT_NEAR(view.State().ModelRotation.X, 0.0f, 1e-4f);
    EXPECT_EQ(view.State().CameraDistance, 74);
    view.Scene().LockView = true;
    send(QEvent::MouseMove, {90, 90}, Qt::LeftButton);
    QGuiApplication::sendEvent(&view, &wheel);
    EXPECT_NEAR(view.State().ModelRotation.Y, 0.0f, 1e-4f);
    EXPECT_EQ(view.State().CameraDistance, 74);
}

} // namespace

// A skinned copy of the quad (frame 0 of its animation poses it where the MD3 lies) shows the same texture
// the same way: MD3 texture coordinates are flipped when read, MDM ones when drawn. Without a pose (an MDM
// without an animation, or an animation without frames) nothing of the model is drawn.
TEST(Render, PlayerModelShowsTheTextureAsTheMD3Does) {
    QuadScene s(0);
    // Top half red, bottom half blue.
    const std::uint32_t tex = s.Texture("rows.tga", 8, 8, false, Fill(8, 8, [](int, int y) {
                                            return y < 4 ? std::vector<std::uint8_t>{255, 0, 0, 255}
                                                         : std::vector<std::uint8_t>{0, 0, 255, 255};
                                        }));
    ASSERT_NE(tex, 0u);
    s.Shaders.AddTexture("rows", 0);
    s.Shaders.Shaders[0].Stages[0].GLTexture = tex;
    s.V.View->SetLighting(false);
    const TPicture md3 = s.V.Draw();
    auto reddish = [](TRGB c) { return c.R > c.B + 30; };
    auto bluish = [](TRGB c) { return c.B > c.R + 30; };
    const TRGB top = md3.At(100, 57), bottom = md3.At(100, 143);
    // The two halves of the texture land on the two halves of the quad.
    ASSERT_TRUE((reddish(top) && bluish(bottom)) || (bluish(top) && reddish(bottom)));

    TMDM mdm;
    TMDX mdx;
    ASSERT_TRUE(skeltest::ConvertMD3(s.Model, "quad", mdm, mdx));
    mdm.Surfaces[0].ShaderIndex = 0;
    TViewScene& scene = s.V.View->Scene();
    scene.ModelKind = mkMDM;
    scene.MD3 = nullptr;
    scene.MDM = &mdm;
    scene.MDX = &mdx;
    const TPicture skinned = s.V.Draw();
    EXPECT_EQ(reddish(skinned.At(100, 57)), reddish(top));
    EXPECT_EQ(bluish(skinned.At(100, 143)), bluish(bottom));
    EXPECT_EQ(reddish(skinned.At(100, 143)), reddish(bottom));
    EXPECT_EQ(DrawMDM(s.V.GL, scene), 1);

    for (auto unposed : {+[](TMDX& a) { a.Bones.clear(); }, +[](TMDX& a) { a.Frames.clear(); }}) {
        TMDX animation = mdx;
        unposed(animation);
        scene.MDX = &animation;
        EXPECT_EQ(s.V.Draw().Count(IsBackground), 200 * 200);
        EXPECT_EQ(DrawMDM(s.V.GL, scene), 0);
        scene.MDX = &mdx;
    }
}
