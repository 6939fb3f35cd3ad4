// The demo game folder built from free assets: its index, and models taken from its game archive and from its
// map archive resolve to the textures they show in the game.
#include <filesystem>
#include <gtest/gtest.h>

#include "models/uMD3.h"
#include "resources/FakeTextureLoader.h"
#include "resources/uModelSurfaces.h"
#include "resources/uPK3Archive.h"
#include "resources/uQ3Shaders.h"
#include "resources/uResourceSearch.h"
#include "support/TestSupport.h"

using namespace tarvel;

namespace fs = std::filesystem;

namespace {

// Checks on a demo game on disk that the shader index and the texture resolution give what its
// scripts and archives call for. The fixture opens the game folder before each test, through a
// context that points at the fixture's own shader database, surfaces and recording texture loader.
// A model test extracts its file below the temporary folder, loads it, tells the context where it
// came from and calls ResolveResources, then compares the result. The folder's path comes from the
// build or lies beside the binaries; it must end in a slash, as names are appended directly.
std::string DemoGameDir() {
#ifdef TARVEL_DEMO_GAME_DIR
    return TARVEL_DEMO_GAME_DIR;
#else
    return std::string(TARVEL_BIN_DIR) + "/../demo/";
#endif
}

class DemoGame : public ::testing::Test {
  protected:
    testsupport::TempDir Tmp;
    std::string Temp;
    TResourceContext Ctx;
    TShaders Db;
    TFakeTextureLoader Tex;
    TMD3 Model;
    // Initialised from Model, so it has to stay declared after it: members are constructed in
    // declaration order.
    TMD3Surfaces Surfaces{Model};

    void SetUp() override {
        // A skip in SetUp keeps the test body from running, so a build without the demo folder
        // reports skipped tests, not failed ones.
        if (!fs::exists(DemoGameDir() + "etmain/pak0.pk3")) GTEST_SKIP() << "demo game folder not built";
        Temp = Tmp.Path() + "/tmp/";
        fs::create_directories(Temp + "tmpmap");
        Ctx.TempDir = Temp;
        Ctx.Database = &Db;
        Ctx.Textures = &Tex;
        Ctx.Surfaces = &Surfaces;
        ASSERT_TRUE(SetGameFolder(Ctx, DemoGameDir()));
    }

    // What the "Load MD3 From Game" command does with an entry chosen in the browser.
    void LoadFromGame(const std::string& folder, const std::string& file) {
        ASSERT_TRUE(ExtractGameEntry(*Ctx.Game, Temp, folder + file));
        ASSERT_TRUE(Model.LoadFromFile(Temp + folder + file));
        Ctx.ModelKind = mkMD3;
        Ctx.ModelSource = msGameArchive;
        // The fields and indexes of other model sources are emptied, so that no map archive or
        // skin of an earlier load takes part in this resolution.
        Ctx.ModelDir.clear();
        Ctx.ModelFileFolder.clear();
        Ctx.ArchiveFolder = folder;
        Ctx.MapArchivePath.clear();
        Ctx.Indexes.ClearMapIndex();
        Ctx.Skin.Clear();
        ResolveResources(Ctx);
    }

    // The result gives the surface's index into the shader database. A surface without a shader
    // has -1, which turns into a huge size_t, so at() throws instead of reading outside the list.
    const TShaderTexture& Stage(int surface, std::size_t stage = 0) const {
        return Db.Shaders.at(static_cast<std::size_t>(Ctx.Result.ObjectOf(surface))).Stages.at(stage);
    }
};

} // namespace

TEST_F(DemoGame, IndexesTheLooseAndTheArchivedScripts) {
    // The map archive beside pak0.pk3 in etmain is part of the game, as the engine loads it.
    const TETShaders& gi = Ctx.Indexes.GameIndex;
    // The loose script comes first; the archived ones follow by file name, not by archive, which
    // is why demo_map.pk3 stands between two scripts of pak0.pk3.
    ASSERT_EQ(gi.size(), 4u);
    EXPECT_EQ(gi[0].FileName, "portals.shader");
    EXPECT_EQ(gi[0].Source, 0);
    EXPECT_EQ(gi[1].FileName, "generic.shader");
    EXPECT_EQ(gi[2].FileName, "grenade_launcher.shader");
    EXPECT_EQ(gi[3].FileName, "models_weapons2.shader");
    EXPECT_EQ(gi[1].Source, 1);
    EXPECT_EQ(gi[0].Origin, "etmain");
    EXPECT_EQ(gi[1].Origin, "etmain/pak0.pk3");
    EXPECT_EQ(gi[2].Origin, "etmain/demo_map.pk3");
    EXPECT_EQ(gi[3].Origin, "etmain/pak0.pk3");
    EXPECT_EQ(gi[0].ShaderNames.size(), 6u);
    EXPECT_EQ(gi[1].ShaderNames,
              (std::vector<std::string>{"models/generic/sphere", "models/generic/sphericalCone64",
                                        "models/generic/sphericalCone240", "gfx/plainColor"}));
    EXPECT_EQ(Ctx.Indexes.ShaderFileCount, 4);
    EXPECT_EQ(Ctx.Indexes.ShaderCount,
              static_cast<std::int32_t>(gi[0].ShaderNames.size() + gi[1].ShaderNames.size() +
                                        gi[2].ShaderNames.size() + gi[3].ShaderNames.size()));
}

TEST_F(DemoGame, WeaponFromTheGameArchiveGetsItsTextures) {
    LoadFromGame("models/weapons2/mp34/", "v_mp34.md3");
    ASSERT_EQ(Ctx.Result.Surfaces.size(), 2u);
    // No rfShaderFound here: the pictures are found straight from the names in the model, so
    // ShaderFile stays empty for both surfaces.
    EXPECT_EQ(Ctx.Result.Surfaces[0].Flags, rfTextureFound | rfGame | rfArchive);
    EXPECT_EQ(Stage(0).Name, "models\\weapons2\\mp34\\mp34stock.jpg"); // asked for as ".tga"
    EXPECT_EQ(Stage(1).Name, "models\\weapons2\\mp34\\mp34.tga");
    EXPECT_NE(Stage(0).GLTexture, 0u);
    EXPECT_NE(Stage(1).GLTexture, 0u);
    EXPECT_EQ(Tex.Loaded, (std::vector<std::string>{Temp + "models/weapons2/mp34/mp34stock.jpg",
                                                    Temp + "models/weapons2/mp34/mp34.tga"}));
    EXPECT_EQ(Ctx.Result.ShaderFile, (std::vector<std::string>{"", ""}));
}

TEST_F(DemoGame, SkinnedModelUsesTheLooseShaderFile) {
    LoadFromGame("models/fx/portal/", "portals.md3");
    EXPECT_EQ(Ctx.Result.ObjectOf(0), -1); // its own shader names exist nowhere: white
    ASSERT_TRUE(ExtractGameEntry(*Ctx.Game, Temp, "models/fx/portal/portals_blue.skin"));
    ASSERT_TRUE(Ctx.Skin.LoadSkin(Temp + "models/fx/portal/portals_blue.skin"));
    // The skin only takes effect by resolving again; the model itself need not be reloaded.
    ResolveResources(Ctx);
    const std::string file = Ctx.GameDir + "etmain/scripts/portals.shader";
    EXPECT_EQ(Ctx.Result.ShaderFile, (std::vector<std::string>{file, file}));
    EXPECT_EQ(Ctx.Result.ShaderNameFound,
              (std::vector<std::string>{"models/fx/portal/bluecenter", "models/fx/portal/bluering"}));
    // rfArchive is set although the script is a loose file, since the picture comes out of
    // pak0.pk3.
    EXPECT_EQ(Ctx.Result.Surfaces[1].Flags, rfFromSkin | rfShaderFound | rfGame | rfArchive);
    EXPECT_EQ(Stage(1).Name, "models/fx/portal/bluering.tga");
    EXPECT_NE(Stage(1).GLTexture, 0u); // found as ".jpg" in pak0.pk3
    EXPECT_EQ(Stage(1).BlendSrc, 1);   // blendfunc add
    EXPECT_TRUE(fs::exists(Temp + "models/fx/portal/bluering.jpg"));
    EXPECT_EQ(Ctx.Skin.GetResolvedName("portalring"), "models/fx/portal/bluering");
}

TEST_F(DemoGame, ModelFromTheMapArchiveUsesTheMapsShader) {
    const std::string map = Ctx.GameDir + "etmain/demo_map.pk3";
    const std::string folder = "models/weapons/grenade_launcher/";
    Ctx.Indexes.ClearMapIndex();
    ASSERT_TRUE(ExtractMapEntry(map, Temp, folder + "grenade_launcher.md3"));
    // MapArchivePath is still unset here, so the index is built without it; ResolveResources below
    // is the first call to see it.
    BuildMapIndex(Ctx);
    ASSERT_TRUE(Model.LoadFromFile(Temp + "tmpmap/" + folder + "grenade_launcher.md3"));
    Ctx.ModelKind = mkMD3;
    Ctx.ModelSource = msMapArchive;
    Ctx.ArchiveFolder = folder;
    Ctx.MapArchivePath = map;
    ResolveResources(Ctx);
    ASSERT_EQ(Ctx.Result.Surfaces.size(), 2u);
    // Both surfaces are named like shaders of their folder ("glauncher", "glauncher_chamber").
    EXPECT_EQ(Ctx.Result.ShaderNameFound,
              (std::vector<std::string>{"models/weapons/grenade_launcher/glauncher",
                                        "models/weapons/grenade_launcher/glauncher_chamber"}));
    for (int i = 0; i < 2; ++i) {
        // rfGame must be absent: the same script is also in the game index, by way of
        // etmain/demo_map.pk3, and the map's own copy has to win.
        EXPECT_EQ(Ctx.Result.Surfaces[static_cast<std::size_t>(i)].Flags,
                  rfSurfaceNameShader | rfShaderFound | rfArchive);
        EXPECT_EQ(Ctx.Result.ShaderFile[static_cast<std::size_t>(i)],
                  "MAP:\\\\scripts\\grenade_launcher.shader");
        EXPECT_EQ(Stage(i).Name, "models/weapons/grenade_launcher/launcher_d.jpg");
        EXPECT_NE(Stage(i).GLTexture, 0u);
    }
    EXPECT_TRUE(fs::exists(Temp + "tmpmap/models/weapons/grenade_launcher/launcher_d.jpg"));
}
