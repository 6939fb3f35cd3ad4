// The smaller features of the view in the window: the sky box behind the model, the texture preview of the
// Surfaces page, and "PrtScr".
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QMenu>
#include <QPixmap>
#include <QPushButton>
#include <QTabWidget>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "ShellTestSupport.h"
#include "images/uScreenshotFile.h"
#include "support/MD3TestModels.h"

using namespace tarvel;
using namespace shelltest;
namespace fs = std::filesystem;

namespace {

using A3 = std::array<int, 3>;

std::vector<std::uint8_t> Solid(int n, A3 c) {
    std::vector<std::uint8_t> out;
    for (int i = 0; i < n; ++i)
        out.insert(out.end(), {static_cast<std::uint8_t>(c[0]), static_cast<std::uint8_t>(c[1]),
                               static_cast<std::uint8_t>(c[2]), 255});
    return out;
}

bool Near(A3 a, A3 b, int tolerance = 3) {
    for (int k = 0; k < 3; ++k)
        if (std::abs(a[static_cast<std::size_t>(k)] - b[static_cast<std::size_t>(k)]) > tolerance)
            return false;
    return true;
}

QImage Preview(const TForm1& f) {
    return Find<QLabel>(f, "img3DView")->pixmap().toImage().convertToFormat(QImage::Format_RGB32);
}

A3 Pixel(const QImage& im, int x, int y) {
    const QRgb c = im.pixel(x, y);
    return {qRed(c), qGreen(c), qBlue(c)};
}

// An environment variable set for a scope.
struct TEnv {
    std::string Name;
    std::optional<std::string> Old;
    TEnv(const char* name, const std::string& value) : Name(name) {
        if (const char* v = std::getenv(name)) Old = v;
        setenv(name, value.c_str(), 1);
    }
    ~TEnv() {
        if (Old)
            setenv(Name.c_str(), Old->c_str(), 1);
        else
            unsetenv(Name.c_str());
    }
};

} // namespace

TEST(ViewExtras, TheSkyBoxReplacesTheGradientWhileShowSkyBoxIsTickedAndItsFacesLoad) {
    // Six faces of one colour each in the program's textures/BG; the back face, seen straight ahead, red.
    TShownWindow s("", [](const std::string& exe) {
        const std::vector<std::pair<const char*, A3>> faces = {
            {"Left", {200, 0, 200}}, {"Right", {0, 200, 200}}, {"Bottom", {90, 60, 30}},
            {"Top", {0, 0, 255}},    {"Front", {255, 255, 0}}, {"Back", {255, 0, 0}}};
        for (const auto& [suffix, colour] : faces)
            testsupport::WriteTGA(exe + "textures/BG/sky" + suffix + ".tga", 4, 4, false, Solid(16, colour));
    });
    TForm1& f = *s.F;
    EXPECT_TRUE(f.Objects().GLContext.SkyBox.Shown());
    s.DrawViewPage();
    const A3 red = {255, 0, 0};
    EXPECT_TRUE(Near(s.At(2, s.Height / 2 + 10), red));
    EXPECT_TRUE(Near(s.At(s.Width - 3, s.Height / 2 - 10), red));

    // "Show SkyBox" off: the two-colour background from the next frame on, and the sky colours can be chosen.
    Find<QAction>(f, "actionViewShowSkyBox")->trigger();
    EXPECT_TRUE(Find<QMenu>(f, "menuSkyColors")->isEnabled());
    EXPECT_FALSE(f.Objects().GLContext.SkyBox.Shown());
    s.DrawViewPage();
    EXPECT_TRUE(Near(s.At(s.Width / 2, s.Height - 1), {100, 138, 203}));
    EXPECT_TRUE(Near(s.At(s.Width / 2, 0), {166, 201, 240}));
    Find<QAction>(f, "actionViewShowSkyBox")->trigger();
    EXPECT_FALSE(Find<QMenu>(f, "menuSkyColors")->isEnabled());
    s.DrawViewPage();
    EXPECT_TRUE(Near(s.At(2, s.Height / 2 + 10), red));
}

TEST(ViewExtras, WithoutTheSkyFacesTheGradientIsDrawnAndTheProgramsOwnSkyLoads) {
    {
        TShownWindow plain; // its textures folder holds no sky
        EXPECT_TRUE(Find<QAction>(*plain.F, "actionViewShowSkyBox")->isChecked());
        EXPECT_FALSE(plain.F->Objects().GLContext.SkyBox.Shown());
        plain.DrawViewPage();
        EXPECT_TRUE(Near(plain.At(plain.Width / 2, plain.Height - 1), {100, 138, 203}));
    }
    // The six faces the build paints into bin/textures/BG.
    TShownWindow shipped("", [](const std::string& exe) {
        for (const char* face : {"Left", "Right", "Bottom", "Top", "Front", "Back"})
            fs::copy_file(std::string(TARVEL_BIN_DIR) + "/textures/BG/sky" + face + ".tga",
                          exe + "textures/BG/sky" + face + ".tga");
    });
    EXPECT_TRUE(shipped.F->Objects().GLContext.SkyBox.Shown());
}

TEST(ViewExtras, ThePreviewShowsTheStageTextureUprightWithOrWithoutAlpha) {
    // Three surfaces: s0 with a 32-bit picture beside the model, s1 a shader whose only stage is the
    // lightmap (no texture), s2 with a 24-bit picture.
    testsupport::TempDir dir;
    const std::string game = dir.Path() + "/game/";
    MakeArchive(game + "etmain/pak0.pk3",
                {{"scripts/test.shader", "textures/test/s1\n{\n{\nmap $lightmap\n}\n}\n"}});
    TMD3 model = md3test::MakeModel(1, 0, 3);
    NameToArray("textures/test/s0.tga", model.Header.Surfaces[0].Shaders[0].Name);
    NameToArray("textures/test/s2.tga", model.Header.Surfaces[2].Shaders[0].Name);
    ASSERT_TRUE(model.SaveToFile(dir.File("model.md3")));
    // 2 x 3, rows from the bottom: red; half-transparent green; a transparent blue texel and an opaque one.
    testsupport::WriteTGA(dir.File("s0.tga"), 2, 3, true, {255, 0,   0,   255, 255, 0,   0,   255, //
                                                           0,   255, 0,   128, 0,   255, 0,   128, //
                                                           0,   0,   255, 0,   0,   0,   255, 255});
    // 1 x 2: red at the bottom, blue at the top.
    testsupport::WriteTGA(dir.File("s2.tga"), 1, 2, false, {255, 0, 0, 255, 0, 0, 255, 255});

    TShownWindow s("[Game]\nGameDir=" + game + "\n");
    TForm1& f = *s.F;
    s.W.LoadMD3(dir.File("model.md3"));
    f.PageControl()->setCurrentWidget(Find<QWidget>(f, "tabSurfaces"));
    QComboBox* surfaces = Find<QComboBox>(f, "cbNamesSurfaces");
    QCheckBox* alpha = Find<QCheckBox>(f, "cbAlphaPreview");
    ASSERT_TRUE(alpha->isChecked());
    Choose(surfaces, 0);
    QImage im = Preview(f);
    ASSERT_EQ(im.size(), QSize(2, 3));
    // Upright: the picture's top row (the file's last) at the top. Alpha blends over (224, 223, 227).
    EXPECT_EQ(Pixel(im, 0, 0), (A3{224, 223, 227}));
    EXPECT_EQ(Pixel(im, 1, 0), (A3{0, 0, 255}));
    EXPECT_EQ(Pixel(im, 0, 1), (A3{112, 239, 113}));
    EXPECT_EQ(Pixel(im, 0, 2), (A3{255, 0, 0}));

    // Unticked (from the box or the menu): the colours as they are, at once.
    alpha->click();
    EXPECT_FALSE(Find<QAction>(f, "actionViewAlphaPreview")->isChecked());
    im = Preview(f);
    EXPECT_EQ(Pixel(im, 0, 0), (A3{0, 0, 255}));
    EXPECT_EQ(Pixel(im, 0, 1), (A3{0, 255, 0}));
    Find<QAction>(f, "actionViewAlphaPreview")->trigger();
    EXPECT_TRUE(alpha->isChecked());
    EXPECT_EQ(Pixel(Preview(f), 0, 0), (A3{224, 223, 227}));

    // A stage without texture: plain light grey.
    Choose(surfaces, 1);
    im = Preview(f);
    ASSERT_FALSE(im.isNull());
    EXPECT_EQ(Pixel(im, 0, 0), (A3{224, 223, 227}));
    EXPECT_EQ(Pixel(im, im.width() - 1, im.height() - 1), (A3{224, 223, 227}));

    // A picture without alpha, upright.
    Choose(surfaces, 2);
    im = Preview(f);
    ASSERT_EQ(im.size(), QSize(1, 2));
    EXPECT_EQ(Pixel(im, 0, 0), (A3{0, 0, 255}));
    EXPECT_EQ(Pixel(im, 0, 1), (A3{255, 0, 0}));
    EXPECT_TRUE(s.W.Dialogs.Unexpected.empty());
}

TEST(ViewExtras, PrtScrWritesTheModelWithItsAlphaMaskToTheFirstFreeFile) {
    TShownWindow s;
    TForm1& f = *s.F;
    s.W.LoadMD3(testsupport::Fixture("md3/grenade_launcher.md3"));
    Find<QCheckBox>(f, "cbPlay")->setChecked(false);
    s.DrawViewPage();
    const std::string exe = s.W.ExeDir();
    testsupport::WriteBytes(exe + "screenshot0.tga", {0});
    testsupport::WriteBytes(exe + "screenshot2.tga", {2});
    QPushButton* prtScr = Find<QPushButton>(f, "bPrtScr");
    ASSERT_TRUE(prtScr->isEnabled());
    prtScr->click();
    EXPECT_EQ(f.StatusText().toStdString(), "Screenshot saved into file: screenshot1.tga");
    EXPECT_TRUE(Find<QAction>(f, "actionViewLighting")->isChecked());

    const std::vector<std::uint8_t> file = testsupport::ReadBytes(exe + "screenshot1.tga");
    const int w = f.Objects().GLContext.ViewWidth, h = f.Objects().GLContext.ViewHeight;
    ASSERT_EQ(file.size(), 18u + static_cast<std::size_t>(w * h * 4));
    const auto header = ScreenshotHeader(w, h);
    EXPECT_TRUE(std::equal(header.begin(), header.end(), file.begin()));
    EXPECT_EQ(file[17], 3);
    // The mask: opaque where the model is (its pixels have colour), transparent black elsewhere.
    int opaque = 0, strays = 0;
    for (std::size_t i = 18; i + 3 < file.size(); i += 4) {
        const bool coloured = file[i] + file[i + 1] + file[i + 2] > 0;
        opaque += file[i + 3] == 255;
        strays += !coloured && file[i + 3] != 0;
    }
    EXPECT_GT(opaque, 500);
    EXPECT_EQ(strays, 0);
    EXPECT_EQ(testsupport::ReadBytes(exe + "screenshot0.tga"), std::vector<std::uint8_t>{0});

    // A program folder that cannot be written: the user's pictures folder, named in full.
    const std::string savedExe = f.Folders().ExeDir;
    testsupport::TempDir home;
    {
        TEnv homeVar("HOME", home.Path());
        TEnv configVar("XDG_CONFIG_HOME", home.Path() + "/.config");
        f.Folders().ExeDir = home.Path() + "/not-there/";
        prtScr->click();
        const std::string expected = home.Path() + "/Pictures/Tarvel/screenshot0.tga";
        EXPECT_EQ(f.StatusText().toStdString(), "Screenshot saved into file: " + expected);
        EXPECT_TRUE(fs::is_regular_file(expected));
    }
    // No folder can take it: the system's message, and nothing is claimed.
    {
        testsupport::WriteBytes(home.File("plain-file"), {1});
        TEnv homeVar("HOME", home.File("plain-file"));
        TEnv configVar("XDG_CONFIG_HOME", home.Path() + "/.config");
        f.SetStatus("");
        prtScr->click();
        ASSERT_FALSE(s.W.Dialogs.Calls.empty());
        const auto& call = s.W.Dialogs.Calls.back();
        EXPECT_EQ(call.Kind, TScriptedDialogs::TKind::Error);
        EXPECT_EQ(call.Text.rfind("Cannot create file \"" + home.File("plain-file") +
                                      "/Pictures/Tarvel/screenshot0.tga\". ",
                                  0),
                  0u)
            << call.Text;
        EXPECT_EQ(f.StatusText().toStdString(), "");
    }
    f.Folders().ExeDir = savedExe;

    // Another page active: nothing is written.
    f.PageControl()->setCurrentWidget(Find<QWidget>(f, "tabGeneral"));
    f.TakeScreenshot();
    EXPECT_FALSE(fs::exists(exe + "screenshot3.tga"));
}
