// The commands that reach the game resources through the window: models from the game archive and from map
// archives, skins, the ShaderList, the map import; and what the view then draws.
#include <QAction>
#include <QApplication>
#include <QColor>
#include <QComboBox>
#include <QDialog>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QTabWidget>
#include <QTreeWidget>

#include <GL/gl.h>
#include <gtest/gtest.h>

#include <filesystem>

#include "ShellTestSupport.h"
#include "io/FileIO.h"
#include "support/ImageTestFiles.h"
#include "support/MD3TestModels.h"
#include "support/MapTestMaps.h"
#include "shell/PK3Browser.h"

using namespace tarvel;

using namespace shelltest;
namespace fs = std::filesystem;
using TKind = TScriptedDialogs::TKind;

namespace {

// The camera model (its surface asks for models/editorcamera/camera.tga; the archive holds the JPEG) and a
// shader file in a game archive.
std::string MakeGame(const std::string& root) {
    const std::string game = root + "/game/";
    MakeArchive(game + "etmain/pak0.pk3",
                {{"models/editorcamera/camera.md3", FileText(testsupport::Fixture("md3/camera.md3"))},
                 {"models/editorcamera/camera.jpg", FileText(testsupport::Fixture("images/etl_camera.jpg"))},
                 {"scripts/test.shader", "textures/test/wall\n{\n{\nmap $lightmap\n}\n}\n"}});
    return game;
}

class ResourceCommands : public ::testing::Test {
  protected:
    TWindow W;
    std::string Game;

    void SetUp() override {
        Game = MakeGame(W.Dir.Path());
        W.WriteSettings("[Game]\nGameDir=" + Game + "\n");
        W.Create();
        // The first showing accepts the game folder from the settings and indexes its shaders.
        W->FirstShow();
        ASSERT_EQ(W->Folders().GameDir, Game);
    }
};

} // namespace

TEST_F(ResourceCommands, AModelFromTheGameArchiveGetsItsTextureFromTheArchive) {
    TForm1& f = W.Form();
    EXPECT_TRUE(Find<QAction>(f, "actionFileLoadfrompk3")->isEnabled());
    W.Dialogs.AnswerModal(PickEntry(QStringLiteral("camera.md3")));
    Find<QAction>(f, "actionFileLoadfrompk3")->trigger();

    ASSERT_EQ(f.StatusText().toStdString(), "MD3 loaded");
    EXPECT_EQ(f.Document().Source, msGameArchive);
    EXPECT_EQ(f.Document().Kind, mkMD3);
    EXPECT_TRUE(f.Document().ModelDir.empty());
    EXPECT_EQ(Find<QLineEdit>(f, "leName")->text().toStdString(), "GAME:\\\\models/editorcamera/camera.md3");
    EXPECT_EQ(f.ModelCaption(), "camera.md3");
    EXPECT_TRUE(fs::exists(W.ExeDir() + "tmp/models/editorcamera/camera.md3"));
    // The surface's texture was found in the archive under its JPEG name: one plain stage.
    ASSERT_EQ(f.Objects().Resources.Result.Surfaces.size(), f.Document().MD3.Header.Surfaces.size());
    const std::int32_t object = f.Objects().Resources.Result.ObjectOf(0);
    ASSERT_GE(object, 0);
    const auto& stages = W.Objects.Shaders.Shaders.at(static_cast<std::size_t>(object)).Stages;
    ASSERT_EQ(stages.size(), 1u);
    EXPECT_EQ(stages[0].Name, "models\\editorcamera\\camera.jpg");
    EXPECT_EQ(Find<QComboBox>(f, "cbShaderFile")->count(),
              static_cast<int>(f.Document().MD3.Header.Surfaces.size()));
    EXPECT_TRUE(W.Dialogs.Unexpected.empty());
}

// ET: Legacy (etmain beside a legacy folder) opens a stage's picture by its bare name, .png first; the window
// takes the .tga the stage names. The surface drawn differently is marked in the surface list and its answer
// names the engine's picture; the other surface is drawn the same. The page says which archive the shader
// file and the picture came from.
TEST(GameResources, TheSurfacesPageNamesTheSourcesAndMarksWhatTheEngineDrawsDifferently) {
    TWindow w;
    const std::string game = w.Dir.File("game") + "/";
    TMD3 model = md3test::MakeModel(1, 0, 2);
    const char* const shaders[] = {"models/x/differs", "models/x/same"};
    for (std::size_t i = 0; i < 2; ++i) {
        NameToArray("s" + std::to_string(i), model.Header.Surfaces[i].Name);
        NameToArray(shaders[i], model.Header.Surfaces[i].Shaders.at(0).Name);
    }
    const std::vector<std::uint8_t> md3 = model.SaveToMemory();
    // A 1x1 uncompressed 24-bit TGA and a 1x1 RGB PNG.
    const std::string tga = std::string("\0\0\x02", 3) + std::string(9, '\0') +
                            std::string("\x01\0\x01\0\x18\0", 6) + std::string("\x10\x20\x30", 3);
    const testsupport::ImageBytes png =
        testsupport::MakePNG(testsupport::PNGSpecOf(1, 1, 8, 2, {0x30, 0x20, 0x10}));
    MakeArchive(game + "etmain/pak0.pk3",
                {{"models/x/m.md3", std::string(md3.begin(), md3.end())},
                 {"scripts/x.shader", "models/x/differs\n{\n{\nmap models/x/t.tga\n}\n}\n"
                                      "models/x/same\n{\n{\nmap models/x/u.tga\n}\n}\n"},
                 {"models/x/t.tga", tga},
                 {"models/x/u.tga", tga}});
    MakeArchive(game + "etmain/pak1.pk3", {{"models/x/t.png", std::string(png.begin(), png.end())}});
    fs::create_directories(game + "legacy");
    w.WriteSettings("[Game]\nGameDir=" + game + "\n");
    TForm1& f = w.Create();
    f.FirstShow();
    ASSERT_EQ(f.Folders().GameDir, game);
    w.Dialogs.AnswerModal(PickEntry(QStringLiteral("m.md3")));
    Find<QAction>(f, "actionFileLoadfrompk3")->trigger();
    ASSERT_EQ(f.StatusText().toStdString(), "MD3 loaded");

    QComboBox* surfaces = Find<QComboBox>(f, "cbNamesSurfaces");
    ASSERT_EQ(surfaces->count(), 2);
    EXPECT_EQ(surfaces->itemData(0, Qt::ForegroundRole).value<QColor>(), QColor(190, 0, 0));
    EXPECT_EQ(surfaces->itemData(0, Qt::ToolTipRole).toString().toStdString(),
              "ET: Legacy draws it differently");
    EXPECT_FALSE(surfaces->itemData(1, Qt::ForegroundRole).isValid());
    EXPECT_FALSE(surfaces->itemData(1, Qt::ToolTipRole).isValid());

    const struct {
        int Surface;
        const char* Answer;  // how the engine's answer starts
        const char* Picture; // the picture the engine's answer names ("" for none)
        const char* TextureSource;
    } cases[] = {
        {0, "ET: Legacy draws: ", "models/x/t.png (etmain/pak1.pk3)", "etmain/pak0.pk3: models/x/t.tga"},
        {1, "ET: Legacy draws the same.", "", "etmain/pak0.pk3: models/x/u.tga"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Surface);
        Choose(surfaces, c.Surface);
        const std::string answer = Find<QLabel>(f, "lEngineAnswer")->text().toStdString();
        EXPECT_EQ(answer.rfind(c.Answer, 0), 0u) << answer;
        if (*c.Picture) {
            EXPECT_NE(answer.find(c.Picture), std::string::npos) << answer;
        }
        EXPECT_EQ(Find<QLineEdit>(f, "leShaderSource")->text().toStdString(), "etmain/pak0.pk3");
        EXPECT_EQ(Find<QLineEdit>(f, "leTextureSource")->text().toStdString(), c.TextureSource);
    }
    EXPECT_TRUE(w.Dialogs.Unexpected.empty());
}

TEST_F(ResourceCommands, ACancelledBrowserOrAFolderNodeKeepsTheLoadedModel) {
    TForm1& f = W.Form();
    W.LoadMD3(testsupport::Fixture("md3/bfg.md3"));
    const auto frames = f.Document().MD3.Header.NumFrames;
    for (auto answer : {PickEntry(QStringLiteral("camera.md3"), QDialog::Rejected),
                        PickEntry(QStringLiteral("models/editorcamera/"))}) {
        W.Dialogs.AnswerModal(answer);
        Find<QAction>(f, "actionFileLoadfrompk3")->trigger();
        EXPECT_EQ(f.ModelCaption(), "bfg.md3");
        EXPECT_EQ(f.Document().Source, msDisk);
        EXPECT_EQ(f.Document().MD3.Header.NumFrames, frames);
        EXPECT_EQ(f.Document().MD3File, testsupport::Fixture("md3/bfg.md3"));
    }
    EXPECT_EQ(W.Dialogs.CallsOf(TKind::Modal).size(), 2u);
}

TEST_F(ResourceCommands, AModelFromAMapArchiveUsesTheMapsShaders) {
    TForm1& f = W.Form();
    const std::string map = W.Dir.File("maps/mymap.pk3");
    MakeArchive(map, {{"models/mapobjects/cam.md3", FileText(testsupport::Fixture("md3/camera.md3"))},
                      {"scripts/mymap.shader", "models/editorcamera/camera\n{\n{\nmap $whiteimage\n}\n}\n"}});
    W.Dialogs.ChooseFile(map); // the archive choice inside the browser
    W.Dialogs.AnswerModal(PickEntry(QStringLiteral("cam.md3")));
    Find<QAction>(f, "actionFileLoadfrommappk3")->trigger();

    ASSERT_EQ(f.StatusText().toStdString(), "MD3 loaded");
    EXPECT_EQ(f.Document().Source, msMapArchive);
    EXPECT_EQ(Find<QLineEdit>(f, "leName")->text().toStdString(), "MAP:\\\\models/mapobjects/cam.md3");
    EXPECT_EQ(f.Objects().Resources.Indexes.MapIndex.size(), 1u);
    // The surface's texture name is first tried as a shader: the map's shader wins over the game's texture.
    ASSERT_GE(Find<QComboBox>(f, "cbShaderFile")->count(), 1);
    EXPECT_EQ(Find<QComboBox>(f, "cbShaderFile")->itemText(0).toStdString(), "MAP:\\\\scripts\\mymap.shader");
    EXPECT_EQ(Find<QComboBox>(f, "cbShaderNameFound")->itemText(0).toStdString(),
              "models/editorcamera/camera");

    // The next model load forgets the map archive and its index.
    W.LoadMD3(testsupport::Fixture("md3/bfg.md3"));
    EXPECT_TRUE(f.Objects().Resources.Indexes.MapIndex.empty());
    EXPECT_TRUE(f.Objects().Resources.MapArchivePath.empty());
}

TEST_F(ResourceCommands, SkinLoadEmbedAndClear) {
    TForm1& f = W.Form();
    W.LoadMD3(testsupport::Fixture("md3/camera.md3"));
    const std::string surface = ArrayToName(f.Document().MD3.Header.Surfaces.at(0).Name);
    const std::string skin = W.Dir.File("my.skin");
    testsupport::WriteBytes(skin, [&] {
        // The skin names a TGA; the archive holds the JPEG, which the search finds instead.
        const std::string text = surface + ",models/editorcamera/camera.tga\n";
        return std::vector<std::uint8_t>(text.begin(), text.end());
    }());
    EXPECT_FALSE(Find<QAction>(f, "actionModelSkinpermanent")->isEnabled());
    W.Dialogs.ChooseFile(skin);
    Find<QAction>(f, "actionFileSelectSkin")->trigger();
    EXPECT_EQ(Find<QLineEdit>(f, "leSkinFile")->text().toStdString(), "my.skin");
    EXPECT_TRUE(Find<QAction>(f, "actionModelSkinpermanent")->isEnabled());
    EXPECT_TRUE(f.Objects().Resources.Result.Surfaces.at(0).Flags & rfFromSkin);
    EXPECT_EQ(f.Objects().Resources.Skin.GetResolvedName(surface), "models/editorcamera/camera.tga");

    // Anything but Yes leaves the model alone; Yes writes the resolved name into the shader record.
    W.Dialogs.Answer(TMsgResult::No);
    Find<QAction>(f, "actionModelSkinpermanent")->trigger();
    EXPECT_EQ(ArrayToName(f.Document().MD3.Header.Surfaces[0].Shaders.at(0).Name),
              "models/editorcamera/camera.jpg");
    W.Dialogs.Answer(TMsgResult::Yes);
    Find<QAction>(f, "actionModelSkinpermanent")->trigger();
    const auto messages = W.Dialogs.CallsOf(TKind::Message);
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[1].Title, "Confirmation");
    EXPECT_EQ(messages[1].Text, "Copy the shaders/textures from the currently loaded skin-file?..");
    EXPECT_EQ(ArrayToName(f.Document().MD3.Header.Surfaces[0].Shaders.at(0).Name),
              "models/editorcamera/camera.tga");

    Find<QAction>(f, "actionFileClearSkin")->trigger();
    EXPECT_TRUE(f.Objects().Resources.Skin.Empty());
    EXPECT_TRUE(Find<QLineEdit>(f, "leSkinFile")->text().isEmpty());
    EXPECT_FALSE(Find<QAction>(f, "actionModelSkinpermanent")->isEnabled());
    EXPECT_FALSE(f.Objects().Resources.Result.Surfaces.at(0).Flags & rfFromSkin);

    // A skin from the game archive: this archive holds none, so the browser ends at once with Cancel.
    const auto modals = W.Dialogs.CallsOf(TKind::Modal).size();
    Find<QAction>(f, "actionFileSelectSkinfrompk3")->trigger();
    EXPECT_EQ(W.Dialogs.CallsOf(TKind::Modal).size(), modals);
    EXPECT_TRUE(f.Objects().Resources.Skin.Empty());

    // Edit > Clear with a skin loaded clears it as its own command does: the resolution without a model
    // empties the Surfaces page's lists.
    W.Dialogs.ChooseFile(skin);
    Find<QAction>(f, "actionFileSelectSkin")->trigger();
    ASSERT_GT(Find<QComboBox>(f, "cbShaderFile")->count(), 0);
    Find<QAction>(f, "actionModelClear")->trigger();
    EXPECT_TRUE(f.Objects().Resources.Skin.Empty());
    EXPECT_EQ(Find<QComboBox>(f, "cbShaderFile")->count(), 0);
    EXPECT_TRUE(W.Dialogs.Unexpected.empty());
}

TEST_F(ResourceCommands, AnArchiveErrorDuringAResolutionIsShownAndTheViewFollowsWhatItHolds) {
    TForm1& f = W.Form();
    W.Dialogs.AnswerModal(PickEntry(QStringLiteral("camera.md3")));
    Find<QAction>(f, "actionFileLoadfrompk3")->trigger();
    ASSERT_GE(f.Objects().Resources.Result.ObjectOf(0), 0);
    // The game archive is damaged behind the program's back; the next resolution (a gamma change) meets it.
    testsupport::WriteBytes(Game + "etmain/pak0.pk3", std::vector<std::uint8_t>(100, 'x'));
    Find<QAction>(f, "GammaItems[2]")->trigger();
    const auto errors = W.Dialogs.CallsOf(TKind::Error);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].Text.find("pak0.pk3"), std::string::npos) << errors[0].Text;
    ASSERT_NE(f.ViewScene().SurfaceShaders, nullptr);
    EXPECT_EQ(*f.ViewScene().SurfaceShaders, f.Objects().Resources.Result.SurfaceObjects());
}

TEST_F(ResourceCommands, TheShaderListIsIndexedOncePerFileAndKeptInTheSettings) {
    TForm1& f = W.Form();
    const std::string shader = W.Dir.File("extra.shader");
    testsupport::WriteBytes(shader, {'a', '/', 'b', '\n', '{', '\n', '}', '\n'});
    for (int i = 0; i < 2; ++i) {
        W.Dialogs.ChooseFile(shader);
        Find<QAction>(f, "actionFileAddtoshaderlist")->trigger();
    }
    EXPECT_EQ(Find<QComboBox>(f, "cbShaderList")->count(), 2);
    EXPECT_EQ(Find<QComboBox>(f, "cbShaderList")->currentIndex(), 1);
    ASSERT_EQ(f.Objects().Resources.Indexes.ShaderListIndex.size(), 1u);
    EXPECT_EQ(f.Objects().Resources.Indexes.ShaderListIndex[0].ShaderNames, std::vector<std::string>{"a/b"});
    EXPECT_EQ(W.Dialogs.CallsOf(TKind::Open).at(0).Title, "Select a shader-file");

    f.close();
    EXPECT_NE(FileText(W.SettingsPath()).find("ShaderList1=" + shader), std::string::npos);
    Find<QAction>(f, "actionFileClearshaderlist")->trigger();
    EXPECT_EQ(Find<QComboBox>(f, "cbShaderList")->count(), 0);
    EXPECT_TRUE(f.Objects().Resources.Indexes.ShaderListIndex.empty());
}

TEST_F(ResourceCommands, AMapIsImportedAsAOneFrameModelAndAFailedImportKeepsTheModel) {
    TForm1& f = W.Form();
    W.LoadMD3(testsupport::Fixture("md3/bfg.md3"));
    const std::string modelFolder = ExtractFilePath(testsupport::Fixture("md3/bfg.md3"));
    const std::string bfgName = ArrayToName(f.Document().MD3.Header.Name);

    // Cancelled, and a map with more textures than an MD3 has surfaces: the message, and the model stays.
    W.Dialogs.CancelFile();
    Find<QAction>(f, "actionFileImportMapAsMD3")->trigger();
    std::vector<std::string> brushes;
    for (int i = 0; i < 33; ++i) {
        const auto x = static_cast<float>(i * 3);
        brushes.push_back(
            maptest::Brush(maptest::BoxLines({x, 0, 0, x + 2, 2, 2}, "t/" + std::to_string(i))));
    }
    const std::string many = W.Dir.File("many.map");
    const std::string text = maptest::WorldMap(brushes);
    testsupport::WriteBytes(many, std::vector<std::uint8_t>(text.begin(), text.end()));
    W.Dialogs.ChooseFile(many);
    Find<QAction>(f, "actionFileImportMapAsMD3")->trigger();
    const auto shown = W.Dialogs.CallsOf(TKind::ShowMessage);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].Text.rfind("MAX_SURFACES limit exceeded: 33 > 32", 0), 0u) << shown[0].Text;
    EXPECT_EQ(f.ModelCaption(), "bfg.md3");
    EXPECT_EQ(f.Document().Source, msDisk);
    EXPECT_EQ(ArrayToName(f.Document().MD3.Header.Name), bfgName);

    const std::string map = testsupport::Fixture("map/akomctf-teleporter.map");
    W.Dialogs.ChooseFile(map);
    Find<QAction>(f, "actionFileImportMapAsMD3")->trigger();
    const auto opens = W.Dialogs.CallsOf(TKind::Open);
    EXPECT_EQ(opens.back().Title, "Select a map to load");
    EXPECT_EQ(opens.back().Filter, "Quake Map (.map)|*.map");
    EXPECT_EQ(opens.back().DefaultExt, ".MAP");
    EXPECT_EQ(f.StatusText().toStdString(), "MAP loaded and converted to MD3");
    EXPECT_EQ(f.Document().Kind, mkMD3);
    EXPECT_EQ(f.Document().Source, msDisk);
    EXPECT_EQ(f.Document().MD3.Header.NumFrames, 1);
    EXPECT_GT(f.Document().MD3.Header.NumSurfaces, 0);
    EXPECT_EQ(ArrayToName(f.Document().MD3.Header.Name), "Korb_Converted_From_Map_akomctf-teleporter");
    EXPECT_EQ(Find<QLineEdit>(f, "leName")->text().toStdString(), map);
    EXPECT_EQ(f.ModelCaption(), "akomctf-teleporter.map");
    // Textures are looked for beside the last MD3 the open dialog held, not beside the map.
    EXPECT_EQ(f.Document().ModelDir, modelFolder);
    EXPECT_TRUE(W.Dialogs.Unexpected.empty());
}

// A map's surfaces are split at the limits of the engine the window reads the game as: the ET limits while
// the engine is guessed and no game folder is set, else the engine chosen; the status tells the split.
TEST(MapImport, AMapIsSplitAtTheLimitsOfTheWindowsEngine) {
    TWindow w;
    TForm1& f = w.Create();
    w.Dialogs.ChooseFolder(""); // the game folder question is cancelled
    f.FirstShow();
    ASSERT_TRUE(f.Folders().GameDir.empty());
    // 46 boxes of one texture: 1104 corners.
    std::vector<std::string> brushes;
    for (int i = 0; i < 46; ++i) {
        const auto x = static_cast<float>((i % 16) * 3), y = static_cast<float>((i / 16) * 3);
        brushes.push_back(maptest::Brush(maptest::BoxLines({x, y, 0, x + 2, y + 2, 2}, "base/wall")));
    }
    const std::string map = w.Dir.File("big.map");
    const std::string text = maptest::WorldMap(brushes);
    testsupport::WriteBytes(map, std::vector<std::uint8_t>(text.begin(), text.end()));
    QComboBox* engine = Find<QComboBox>(f, "cbGameEngine");

    struct TCase {
        const char* Engine; // "": guessed
        std::int32_t Surfaces;
        std::string Status;
    };
    const TCase cases[] = {
        {"", 2,
         "MAP loaded and converted to MD3 (1 texture split into 2 surfaces at the engine's limit of 1024 "
         "vertices "
         "and 2049 triangles per surface)"},
        {"etlegacy", 1, "MAP loaded and converted to MD3"},
        {"q3", 2,
         "MAP loaded and converted to MD3 (1 texture split into 2 surfaces at the engine's limit of 999 "
         "vertices "
         "and 1999 triangles per surface)"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Engine);
        const int line = *c.Engine ? engine->findData(QString::fromLatin1(c.Engine)) : 0;
        ASSERT_GE(line, 0);
        Choose(engine, line);
        w.Dialogs.ChooseFile(map);
        Find<QAction>(f, "actionFileImportMapAsMD3")->trigger();
        EXPECT_EQ(f.Document().MD3.Header.NumSurfaces, c.Surfaces);
        EXPECT_EQ(f.StatusText().toStdString(), c.Status);
    }
    EXPECT_TRUE(w.Dialogs.Unexpected.empty());
}

#ifdef TARVEL_DEMO_GAME_DIR

TEST(ResourceCommandsView, AGameModelIsDrawnTexturedInTheWindow) {
    // Declared first: the guard ends after the window and its GL context are gone.
    TDriverAllocations driver;
    TWindow w;
    w.WriteSettings(std::string("[Game]\nGameDir=") + TARVEL_DEMO_GAME_DIR + "\n");
    TForm1& f = w.Create();
    std::vector<std::uint8_t> rgb;
    int width = 0, height = 0;
    f.Objects().GLContext.BeforeSwap = [&] {
        width = f.Objects().GLContext.ViewWidth;
        height = f.Objects().GLContext.ViewHeight;
        rgb.assign(static_cast<std::size_t>(width * height * 3), 0);
        glReadBuffer(GL_BACK);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(0, 0, width, height, GL_RGB, GL_UNSIGNED_BYTE, rgb.data());
    };
    f.show();
    QElapsedTimer t;
    t.start();
    while (!f.Objects().GLContext.IsActive() && t.elapsed() < 10000)
        QApplication::processEvents(QEventLoop::AllEvents, 50);
    ASSERT_TRUE(f.Objects().GLContext.IsActive());

    w.Dialogs.AnswerModal(PickEntry(QStringLiteral("v_mp34.md3")));
    Find<QAction>(f, "actionFileLoadfrompk3")->trigger();
    ASSERT_EQ(f.StatusText().toStdString(), "MD3 loaded");
    f.PageControl()->setCurrentWidget(Find<QWidget>(f, "tabView"));
    rgb.clear();
    t.restart();
    while (rgb.empty() && t.elapsed() < 10000)
        QApplication::processEvents(QEventLoop::AllEvents, 50);
    f.Objects().GLContext.BeforeSwap = nullptr;
    f.close();
    ASSERT_FALSE(rgb.empty());

    // The weapon's textures are dark and the stock brown; the sky behind is light blue.
    int dark = 0, brown = 0;
    for (std::size_t i = 0; i + 2 < rgb.size(); i += 3) {
        const int r = rgb[i], g = rgb[i + 1], b = rgb[i + 2];
        if (r < 60 && g < 60 && b < 60) ++dark;
        if (r >= b + 4 && r >= g && g >= b) ++brown;
    }
    EXPECT_GT(dark, 1000);
    EXPECT_GT(brown, 100);
    EXPECT_TRUE(w.Dialogs.Unexpected.empty());
}
#endif
