// End to end without the main window: a model chosen in the PK3 browser from the demo game archive is
// extracted, read, resolved against the demo game and drawn; the frame read back shows its texture colours,
// and a surface without a shader would be drawn white.
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QTimer>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <GL/gl.h>
#include <filesystem>
#include <optional>

#include "models/uMD3.h"
#include "render/uCamera.h"
#include "render/uGLView.h"
#include "render/uOpenGL.h"
#include "resources/uModelSurfaces.h"
#include "resources/uQ3Shaders.h"
#include "resources/uResourceSearch.h"
#include "shell/ScriptedDialogs.h"
#include "shell/PK3Browser.h"
#include "ShellTestSupport.h"
#include "support/TestSupport.h"

using namespace tarvel;

namespace fs = std::filesystem;

namespace {

struct TPixels {
    int W = 0, H = 0;
    std::vector<std::uint8_t> Rgb;
    template <typename P> int Count(P pred) const {
        int n = 0;
        for (std::size_t i = 0; i + 2 < Rgb.size(); i += 3)
            if (pred(int{Rgb[i]}, int{Rgb[i + 1]}, int{Rgb[i + 2]})) ++n;
        return n;
    }
};

// A shown view whose presented frames are read back before the swap.
struct TView {
    TOGL GL;
    std::unique_ptr<TGLView> View;
    TPixels Last;
    TView() {
        GL.RequestQuit = [](std::int32_t code) {
            throw std::runtime_error("quit requested: " + std::to_string(code));
        };
        GL.BeforeSwap = [this] {
            Last.W = GL.ViewWidth;
            Last.H = GL.ViewHeight;
            Last.Rgb.assign(static_cast<std::size_t>(Last.W * Last.H * 3), 0);
            glReadBuffer(GL_BACK);
            glPixelStorei(GL_PACK_ALIGNMENT, 1);
            glReadPixels(0, 0, Last.W, Last.H, GL_RGB, GL_UNSIGNED_BYTE, Last.Rgb.data());
        };
        View = std::make_unique<TGLView>(GL);
        View->resize(256, 256);
        View->show();
        QElapsedTimer t;
        t.start();
        while ((!View->isExposed() || !GL.IsActive()) && t.elapsed() < 10000)
            QGuiApplication::processEvents(QEventLoop::AllEvents, 50);
        GL.ResizeView(256, 256);
    }
    bool Ready() { return View->isExposed() && GL.IsActive(); }
};

} // namespace

TEST(PK3DialogRender, ModelFromTheDemoArchiveIsDrawnWithItsTextureColours) {
#ifndef TARVEL_DEMO_GAME_DIR
    GTEST_SKIP() << "demo game folder unknown";
#else
    const std::string demo = TARVEL_DEMO_GAME_DIR;
    testsupport::TempDir tmp;
    const std::string temp = tmp.Path() + "/tmp/";
    fs::create_directories(temp + "tmpmap");

    // The user double-clicks the weapon in the browser.
    TScriptedDialogs dialogs;
    TdlgPK3 dlg(dialogs);
    dlg.GameDir = demo;
    dlg.TempDir = temp;
    QTimer::singleShot(0, &dlg, [&dlg] {
        const auto items =
            dlg.tvPK3->findItems(QStringLiteral("v_mp34.md3"), Qt::MatchExactly | Qt::MatchRecursive);
        ASSERT_EQ(items.size(), 1);
        dlg.tvPK3->setCurrentItem(items.first());
        emit dlg.tvPK3->itemDoubleClicked(items.first(), 0);
    });
    ASSERT_EQ(dlg.Execute(TdlgPK3::pmGameMD3), QDialog::Accepted);
    const std::string entry = dlg.SelectedEntryPath();
    ASSERT_EQ(entry, "models/weapons2/mp34/v_mp34.md3");
    ASSERT_TRUE(dlg.ExtractGameEntry(entry));
    TMD3 md3;
    ASSERT_TRUE(md3.LoadFromFile(temp + entry));

    std::optional<shelltest::TDriverAllocations> driver;
    driver.emplace();
    TView view;
    ASSERT_TRUE(view.Ready());
    TShaders db;
    TMD3Surfaces surfaces(md3);
    TResourceContext ctx;
    ctx.TempDir = temp;
    ctx.Database = &db;
    ctx.Textures = &view.GL.Textures;
    ctx.Surfaces = &surfaces;
    ASSERT_TRUE(SetGameFolder(ctx, demo));
    ctx.ModelKind = mkMD3;
    ctx.ModelSource = msGameArchive;
    ctx.ArchiveFolder = dlg.ArchiveFolder;
    ResolveResources(ctx);
    ASSERT_EQ(ctx.Result.Surfaces.size(), 2u);
    for (const std::int32_t o : ctx.Result.SurfaceObjects()) {
        ASSERT_TRUE(db.ValidIndex(o));
        EXPECT_NE(db.Shaders[static_cast<std::size_t>(o)].Stages.at(0).GLTexture, 0u);
    }

    std::vector<std::int32_t> objects = ctx.Result.SurfaceObjects();
    TViewScene& scene = view.View->Scene();
    scene.ModelKind = mkMD3;
    scene.MD3 = &md3;
    scene.Shaders = &db;
    scene.SurfaceShaders = &objects;
    TPixels textured, white;
    std::vector<std::int32_t> none(objects.size(), -1);
    view.View->ResetView();
    view.View->DrawView();
    textured = view.Last;
    // The same frame with no shader for any surface: white, lit.
    scene.SurfaceShaders = &none;
    view.View->DrawView();
    white = view.Last;

    // The weapon's textures are dark, the stock's brown (red over green over blue); lit white surfaces are
    // light grey and the sky behind is light blue.
    auto dark = [](int r, int g, int b) { return r < 60 && g < 60 && b < 60; };
    auto brown = [](int r, int g, int b) { return r >= b + 4 && r >= g && g >= b; };
    const int darkTextured = textured.Count(dark);
    EXPECT_GT(darkTextured, 1000) << "the model is drawn with its textures";
    EXPECT_LT(white.Count(dark), darkTextured / 20) << "without shaders the same model is drawn white";
    EXPECT_GT(textured.Count(brown), 100) << "brown pixels of the stock texture";
    EXPECT_EQ(white.Count(brown), 0);
#endif
}
