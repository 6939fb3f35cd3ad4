// The window's resource search over a whole game: later archives of the base folder and the mod override
// earlier ones for the shader index, the shader files and the stage pictures; the picture extensions follow
// the engine; damaged archives and unreadable scripts are warnings; Quake 3 and RTCW folders are read as
// their engines read them; scripts extracted for an earlier game never join the next one's index.
#include <algorithm>
#include <filesystem>
#include <gtest/gtest.h>

#include "models/uMD3.h"
#include "resources/FakeTextureLoader.h"
#include "resources/ZipMaker.h"
#include "resources/uEngineProfiles.h"
#include "resources/uGameFileSystem.h"
#include "resources/uModelSurfaces.h"
#include "resources/uEngineResolve.h"
#include "resources/uQ3Shaders.h"
#include "resources/uResolutionCompare.h"
#include "resources/uResourceSearch.h"
#include "support/MD3TestModels.h"
#include "support/TestSupport.h"

using namespace tarvel;

using ziptest::MakeZip;
using ziptest::ReadText;
using ziptest::WriteText;
namespace fs = std::filesystem;

namespace {

std::string OneStageShader(const std::string& name, const std::string& picture) {
    return name + "\n{\n\t{\n\t\tmap " + picture + "\n\t}\n}\n";
}

class GameSearch : public ::testing::Test {
  protected:
    testsupport::TempDir Tmp;
    std::string Game, Temp;
    TResourceContext Ctx;
    TShaders Db;
    TFakeTextureLoader Tex;
    TMD3 Model;
    TMD3Surfaces Surfaces{Model};
    std::vector<std::string> Statuses;

    void SetUp() override {
        Game = Tmp.File("game") + "/";
        Temp = Tmp.File("tmp") + "/";
        fs::create_directories(Temp + "tmpmap");
        Ctx.TempDir = Temp;
        Ctx.Database = &Db;
        Ctx.Textures = &Tex;
        Ctx.Surfaces = &Surfaces;
        Ctx.Status = [this](const std::string& s) { Statuses.push_back(s); };
    }

    // A model whose surfaces carry these shader names (surface i is named "s<i>").
    void UseModel(const std::vector<std::string>& shaders, TModelSource source) {
        Model = md3test::MakeModel(1, 0, static_cast<int>(shaders.size()));
        for (std::size_t i = 0; i < shaders.size(); ++i) {
            NameToArray("s" + std::to_string(i), Model.Header.Surfaces[i].Name);
            NameToArray(shaders[i], Model.Header.Surfaces[i].Shaders[0].Name);
            Model.Header.Surfaces[i].Shaders[0].Index = 0;
        }
        Ctx.ModelKind = mkMD3;
        Ctx.ModelSource = source;
    }

    const TSurfaceResolution& Rec(int i) const { return Ctx.Result.Surfaces.at(static_cast<std::size_t>(i)); }

    // Where the picture of a surface's first stage came from.
    std::string StageSource(int surface) const {
        const std::int32_t o = Ctx.Result.ObjectOf(surface);
        if (o < 0 || static_cast<std::size_t>(o) >= Ctx.Result.StageSources.size()) return "(no object)";
        const auto& stages = Ctx.Result.StageSources[static_cast<std::size_t>(o)];
        return stages.empty() ? "(no stage)" : stages[0].Source;
    }

    // The file the texture loader was given for a surface's first stage, and its bytes.
    std::string StageFile(int surface) const {
        const std::int32_t o = Ctx.Result.ObjectOf(surface);
        if (!Db.ValidIndex(o)) return {};
        const auto& stages = Db.Shaders[static_cast<std::size_t>(o)].Stages;
        if (stages.empty()) return {};
        const auto it = Tex.Files.find(stages[0].GLTexture);
        return it == Tex.Files.end() ? std::string() : it->second;
    }
    std::string StageBytes(int surface) const {
        const std::string file = StageFile(surface);
        return file.empty() ? "(not loaded)" : ReadText(file);
    }

    std::vector<std::string> IndexedFiles() const {
        std::vector<std::string> out;
        for (const TETShader& e : Ctx.Indexes.GameIndex)
            out.push_back(e.FileName);
        return out;
    }

    bool WarnedOf(const std::string& what) const {
        return std::any_of(Ctx.GameWarnings.begin(), Ctx.GameWarnings.end(),
                           [&](const std::string& w) { return w.find(what) != std::string::npos; });
    }
};

} // namespace

// pak1.pk3 sorts above pak0.pk3: its script of the same name and its picture of the same name are the ones
// used, even where an extraction of pak0's picture is still lying in the work folder.
TEST_F(GameSearch, LaterBaseArchiveOverridesScriptAndPicture) {
    MakeZip(Game + "etmain/pak0.pk3",
            {{"scripts/over.shader", OneStageShader("models/x/old", "models/x/t.tga")},
             {"models/x/t.tga", "pak0 picture"}});
    MakeZip(Game + "etmain/pak1.pk3",
            {{"scripts/over.shader", OneStageShader("models/x/new", "models/x/t.tga")},
             {"models/x/t.tga", "pak1 picture"}});
    ASSERT_TRUE(SetGameFolder(Ctx, Game));
    EXPECT_TRUE(Ctx.GameWarnings.empty());
    EXPECT_EQ(Statuses, (std::vector<std::string>{"", "Checking for shader-files in game-directory...",
                                                  "Checking for shader-files in pak0.pk3...",
                                                  "Checking for shader-files in pak1.pk3...",
                                                  "Total shaderfiles/shaders found: 1 / 1", ""}));
    const TETShaders& gi = Ctx.Indexes.GameIndex;
    ASSERT_EQ(gi.size(), 1u);
    EXPECT_EQ(gi[0].FileName, "over.shader");
    EXPECT_EQ(gi[0].Source, 1);
    EXPECT_EQ(gi[0].Origin, "etmain/pak1.pk3");
    EXPECT_EQ(gi[0].ShaderNames, (std::vector<std::string>{"models/x/new"}));

    WriteText(Temp + "models/x/t.tga", "pak0 picture");
    UseModel({"models/x/new", "models/x/old", "models/x/t.tga"}, msGameArchive);
    Ctx.ArchiveFolder = "models/x/";
    ResolveResources(Ctx);

    EXPECT_EQ(Rec(0).Flags, rfShaderFound | rfGame | rfArchive);
    EXPECT_EQ(Rec(0).ShaderSource, "etmain/pak1.pk3");
    EXPECT_EQ(Rec(0).ShaderFile, "GAME:\\\\scripts\\over.shader");
    EXPECT_EQ(StageSource(0), "etmain/pak1.pk3");
    EXPECT_EQ(StageFile(0), Temp + "models/x/t.tga");
    EXPECT_EQ(StageBytes(0), "pak1 picture");
    // pak0's shader is hidden with its file.
    EXPECT_EQ(Rec(1).Flags, 0);
    EXPECT_EQ(Rec(1).ShaderIndex, -1);
    // A plain picture: pak1's copy.
    EXPECT_EQ(Rec(2).Flags, rfTextureFound | rfGame | rfArchive);
    EXPECT_EQ(Rec(2).TextureSource, "etmain/pak1.pk3");
    EXPECT_EQ(StageSource(2), "etmain/pak1.pk3");
    EXPECT_EQ(StageBytes(2), "pak1 picture");
}

// The engine lists scripts/*.shader ignoring the case of the folder and of the extension: an archive that
// spells its folder "Scripts" is indexed beside one that spells it "scripts".
TEST_F(GameSearch, ScriptsFolderIsFoundInAnyCase) {
    MakeZip(Game + "etmain/pak0.pk3",
            {{"scripts/a.shader", OneStageShader("models/a/s", "models/a/t.tga")}, {"models/a/t.tga", "a"}});
    MakeZip(Game + "etmain/pak1.pk3", {{"Scripts/B.SHADER", OneStageShader("models/b/s", "models/a/t.tga")}});
    ASSERT_TRUE(SetGameFolder(Ctx, Game));
    EXPECT_EQ(IndexedFiles(), (std::vector<std::string>{"a.shader", "B.SHADER"}));
    ASSERT_EQ(Ctx.Indexes.GameIndex.size(), 2u);
    EXPECT_EQ(Ctx.Indexes.GameIndex[1].Origin, "etmain/pak1.pk3");
    EXPECT_EQ(Ctx.Indexes.ShaderCount, 2);

    UseModel({"models/b/s"}, msGameArchive);
    ResolveResources(Ctx);
    EXPECT_EQ(Rec(0).ShaderSource, "etmain/pak1.pk3");
    EXPECT_EQ(StageBytes(0), "a");
}

// etmain beside legacy/ is ET: Legacy with its mod: the mod's archive overrides the base's script and
// pictures. With the base folder alone chosen, the base's answer comes back, and the mod's extracted scripts
// are gone.
TEST_F(GameSearch, ModOverridesTheBaseUnlessTheBaseAloneIsChosen) {
    MakeZip(Game + "etmain/pak0.pk3",
            {{"scripts/skin.shader", OneStageShader("models/x/skin", "models/x/t.tga")},
             {"models/x/t.tga", "base picture"},
             {"models/x/plain.tga", "base plain"}});
    MakeZip(Game + "legacy/legacy_v2.pk3",
            {{"scripts/skin.shader", OneStageShader("models/x/skin", "models/x/t.tga") +
                                         OneStageShader("models/x/modonly", "models/x/t.tga")},
             {"scripts/modextra.shader", OneStageShader("models/x/extra", "models/x/t.tga")},
             {"models/x/t.tga", "mod picture"},
             {"models/x/plain.tga", "mod plain"}});
    WriteText(Game + "legacy/scripts/modloose.shader", OneStageShader("models/x/loose", "models/x/t.tga"));

    const struct {
        const char* Name;
        bool ModGuessed;
        std::vector<std::string> Checked; // the sources the status line names
        std::vector<std::string> Files;
        std::vector<std::string> SkinNames;
        const char* Origin;
        const char* Picture;
        const char* Plain;
    } cases[] = {
        {"mod guessed",
         true,
         {"pak0.pk3", "legacy/legacy_v2.pk3", "legacy"},
         {"modextra.shader", "modloose.shader", "skin.shader"},
         {"models/x/skin", "models/x/modonly"},
         "legacy/legacy_v2.pk3",
         "mod picture",
         "mod plain"},
        {"base alone",
         false,
         {"pak0.pk3"},
         {"skin.shader"},
         {"models/x/skin"},
         "etmain/pak0.pk3",
         "base picture",
         "base plain"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        Ctx.GameModGuessed = c.ModGuessed;
        Ctx.GameMod.clear();
        Statuses.clear();
        ASSERT_TRUE(SetGameFolder(Ctx, Game));
        EXPECT_EQ(GameProfile(Ctx).Id, TEngineProfileId::ETLegacy);
        std::vector<std::string> said{"", "Checking for shader-files in game-directory..."};
        for (const std::string& source : c.Checked)
            said.push_back("Checking for shader-files in " + source + "...");
        ASSERT_GE(Statuses.size(), said.size());
        EXPECT_EQ(std::vector<std::string>(Statuses.begin(),
                                           Statuses.begin() + static_cast<std::ptrdiff_t>(said.size())),
                  said);
        EXPECT_TRUE(Ctx.GameWarnings.empty());
        EXPECT_EQ(IndexedFiles(), c.Files);
        const auto skin = std::find_if(Ctx.Indexes.GameIndex.begin(), Ctx.Indexes.GameIndex.end(),
                                       [](const TETShader& e) { return e.FileName == "skin.shader"; });
        ASSERT_NE(skin, Ctx.Indexes.GameIndex.end());
        EXPECT_EQ(skin->Origin, c.Origin);
        EXPECT_EQ(skin->ShaderNames, c.SkinNames);

        UseModel({"models/x/skin", "models/x/plain", "models/x/extra", "models/x/loose"}, msGameArchive);
        ResolveResources(Ctx);
        EXPECT_EQ(Rec(0).ShaderSource, c.Origin);
        EXPECT_EQ(StageSource(0), c.Origin);
        EXPECT_EQ(StageBytes(0), c.Picture);
        EXPECT_EQ(Rec(1).TextureSource, c.Origin);
        EXPECT_EQ(StageBytes(1), c.Plain);
        // The mod's own shader exists only while the mod is read.
        EXPECT_EQ(Rec(2).ShaderIndex >= 0, c.ModGuessed);
        EXPECT_EQ(Rec(3).ShaderSource, c.ModGuessed ? "legacy" : "");
    }
}

// A stage names "models/x/t.tga" and the game has only t.png and t.pcx: ET: Legacy tries .png first, ET 2.60b
// its own table (.tga .jpg .pcx .bmp) before the .png the window adds. Pictures beside a disk model follow
// the same order; a lone .png is found for both.
TEST_F(GameSearch, PictureExtensionsFollowTheEngine) {
    MakeZip(Game + "etmain/pak0.pk3",
            {{"scripts/x.shader", OneStageShader("models/x/shaded", "models/x/t.tga")},
             {"models/x/t.png", "png"},
             {"models/x/t.pcx", "pcx"}});
    fs::create_directories(Game + "legacy");
    const std::string disk = Tmp.File("disk") + "/";
    WriteText(disk + "both.png", "disk png");
    WriteText(disk + "both.pcx", "disk pcx");
    WriteText(disk + "plain.png", "disk plain png");

    EXPECT_EQ(WindowImageExtensions(EngineProfile(TEngineProfileId::ET)),
              (std::vector<std::string>{".tga", ".jpg", ".pcx", ".bmp", ".png"}));

    const struct {
        TEngineProfileId Engine;
        const char* Stage;
        const char* Both;
    } cases[] = {
        {TEngineProfileId::ETLegacy, "png", "both.png"},
        {TEngineProfileId::ET, "pcx", "both.pcx"},
    };
    for (const auto& c : cases) {
        const TEngineProfile& profile = EngineProfile(c.Engine);
        SCOPED_TRACE(profile.Key);
        Ctx.GameEngine = &profile;
        ASSERT_TRUE(SetGameFolder(Ctx, Game));
        EXPECT_EQ(GameProfile(Ctx).Id, c.Engine);

        std::int32_t flags = 0;
        std::string path;
        Ctx.ModelSource = msGameArchive;
        ASSERT_TRUE(FindTexture(Ctx, "models/x/t.tga", flags, path));
        EXPECT_EQ(path, std::string("models\\x\\t.") + c.Stage);

        UseModel({"models/x/shaded", "models/y/both.tga", "models/y/plain.tga"}, msDisk);
        Ctx.ModelDir = disk;
        Ctx.ModelFileFolder = disk;
        ResolveResources(Ctx);
        EXPECT_EQ(StageSource(0), "etmain/pak0.pk3");
        EXPECT_EQ(StageFile(0), Temp + "models/x/t." + c.Stage);
        EXPECT_EQ(StageBytes(0), c.Stage);
        EXPECT_EQ(Rec(1).TextureSource, "model folder");
        EXPECT_EQ(StageFile(1), disk + c.Both);
        EXPECT_EQ(Rec(2).TextureSource, "model folder");
        EXPECT_EQ(StageBytes(2), "disk plain png");
    }
}

// Junk named pak2.pk3 is skipped with a warning naming it; a script whose stored bytes were damaged after an
// earlier reading is a warning and leaves the index, and its earlier extraction is not taken for it.
TEST_F(GameSearch, DamagedArchiveAndUnreadableScriptAreWarnings) {
    MakeZip(Game + "etmain/pak0.pk3",
            {{"scripts/good.shader", OneStageShader("models/x/good", "models/x/t.tga")},
             {"models/x/t.tga", "good picture"}});
    const std::string brokenText =
        OneStageShader("models/x/broken", "models/x/t.tga") + std::string(200, ' ');
    MakeZip(Game + "etmain/pak1.pk3", {{"scripts/broken.shader", brokenText, true}});
    ASSERT_TRUE(SetGameFolder(Ctx, Game));
    EXPECT_EQ(IndexedFiles(), (std::vector<std::string>{"broken.shader", "good.shader"}));

    // Damage the stored script in place (its size stays, its checksum no longer matches) and add junk.
    auto bytes = testsupport::ReadBytes(Game + "etmain/pak1.pk3");
    const std::string all(bytes.begin(), bytes.end());
    const auto at = all.find("models/x/broken");
    ASSERT_NE(at, std::string::npos);
    bytes[at] = 'M';
    testsupport::WriteBytes(Game + "etmain/pak1.pk3", bytes);
    testsupport::WriteBytes(Game + "etmain/pak2.pk3", std::vector<std::uint8_t>(300, 0x5a));

    bool accepted = false;
    EXPECT_NO_THROW(accepted = SetGameFolder(Ctx, Game));
    ASSERT_TRUE(accepted);
    EXPECT_TRUE(WarnedOf("pak2.pk3"));
    EXPECT_TRUE(WarnedOf("broken.shader"));
    EXPECT_EQ(IndexedFiles(), (std::vector<std::string>{"good.shader"}));
    EXPECT_EQ(Ctx.Indexes.ShaderCount, 1);
    for (const TGameSource& s : Ctx.Game->Sources())
        EXPECT_EQ(s.Path.find("pak2"), std::string::npos) << s.Path;

    UseModel({"models/x/good", "models/x/broken"}, msGameArchive);
    EXPECT_NO_THROW(ResolveResources(Ctx));
    EXPECT_EQ(StageBytes(0), "good picture");
    EXPECT_EQ(Rec(1).ShaderIndex, -1);
}

// Quake 3 and RTCW folders are accepted when guessed and read as their engines read them (RTCW: mp_ archives
// above the others, sp_ archives left out). A chosen engine whose base folder is missing is refused and the
// game read before stays.
TEST_F(GameSearch, OtherEnginesFoldersAndARefusedChoice) {
    const std::string q3 = Tmp.File("q3") + "/";
    MakeZip(q3 + "baseq3/pak0.pk3", {{"scripts/q.shader", OneStageShader("models/q/s", "models/q/t.tga")},
                                     {"models/q/t.tga", "q3 picture"}});
    const std::string rtcw = Tmp.File("rtcw") + "/";
    MakeZip(rtcw + "main/pak0.pk3", {{"scripts/q.shader", OneStageShader("models/q/other", "models/q/t.tga")},
                                     {"models/q/t.tga", "pak0 picture"}});
    MakeZip(rtcw + "main/mp_pak0.pk3", {{"scripts/q.shader", OneStageShader("models/q/s", "models/q/t.tga")},
                                        {"models/q/t.tga", "mp picture"}});
    MakeZip(rtcw + "main/sp_pak1.pk3", {{"scripts/q.shader", OneStageShader("models/q/sp", "models/q/t.tga")},
                                        {"models/q/t.tga", "sp picture"}});

    const struct {
        const char* Name;
        std::string Dir;
        TEngineProfileId Engine;
        const char* Marker;
        const char* Origin;
        const char* Picture;
    } cases[] = {
        {"Quake 3", q3, TEngineProfileId::Quake3, "baseq3/pak0.pk3", "baseq3/pak0.pk3", "q3 picture"},
        {"RTCW", rtcw, TEngineProfileId::RTCW, "main/mp_pak0.pk3", "main/mp_pak0.pk3", "mp picture"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        ASSERT_TRUE(SetGameFolder(Ctx, c.Dir));
        EXPECT_EQ(Ctx.GameDir, c.Dir);
        EXPECT_EQ(GameProfile(Ctx).Id, c.Engine);
        EXPECT_EQ(GameArchivePath(Ctx), c.Dir + c.Marker);
        ASSERT_EQ(Ctx.Indexes.GameIndex.size(), 1u);
        EXPECT_EQ(Ctx.Indexes.GameIndex[0].Origin, c.Origin);
        EXPECT_EQ(Ctx.Indexes.GameIndex[0].ShaderNames, (std::vector<std::string>{"models/q/s"}));
        UseModel({"models/q/s"}, msGameArchive);
        ResolveResources(Ctx);
        EXPECT_EQ(Rec(0).ShaderSource, c.Origin);
        EXPECT_EQ(StageSource(0), c.Origin);
        EXPECT_EQ(StageBytes(0), c.Picture);
    }

    MakeZip(Game + "etmain/pak0.pk3", {{"models/x/t.tga", "et"}});
    ASSERT_TRUE(SetGameFolder(Ctx, Game));
    Ctx.GameEngine = &EngineProfile(TEngineProfileId::ET);
    EXPECT_FALSE(SetGameFolder(Ctx, q3));
    EXPECT_EQ(Ctx.GameDir, Game);
    ASSERT_TRUE(Ctx.Game);
    EXPECT_EQ(GameProfile(Ctx).Id, TEngineProfileId::ET);
    EXPECT_EQ(GameArchivePath(Ctx), Game + "etmain/pak0.pk3");
    TGameFile file;
    EXPECT_TRUE(Ctx.Game->Find("models/x/t.tga", file));
    EXPECT_FALSE(Ctx.Game->Find("models/q/t.tga", file));
}

// Scripts extracted for an earlier game (or left by an earlier run) never join the next game's index.
TEST_F(GameSearch, ScriptsOfAnEarlierGameDoNotJoinTheNextOne) {
    WriteText(Temp + "scripts/leftover.shader", OneStageShader("models/old/left", "models/old/t.tga"));
    const std::string first = Tmp.File("first") + "/";
    MakeZip(first + "etmain/pak0.pk3",
            {{"scripts/first.shader", OneStageShader("models/a/s", "models/a/t.tga")},
             {"scripts/Shared.shader", OneStageShader("models/a/shared", "x.tga")}});
    const std::string second = Tmp.File("second") + "/";
    MakeZip(second + "baseq3/pak0.pk3",
            {{"scripts/shared.shader", OneStageShader("models/b/shared", "x.tga")},
             {"scripts/second.shader", OneStageShader("models/b/s", "x.tga")}});

    ASSERT_TRUE(SetGameFolder(Ctx, first));
    EXPECT_EQ(IndexedFiles(), (std::vector<std::string>{"first.shader", "Shared.shader"}));
    EXPECT_EQ(Ctx.Indexes.ShaderFileCount, 2);

    ASSERT_TRUE(SetGameFolder(Ctx, second));
    EXPECT_EQ(IndexedFiles(), (std::vector<std::string>{"second.shader", "shared.shader"}));
    EXPECT_EQ(Ctx.Indexes.ShaderFileCount, 2);
    EXPECT_EQ(Ctx.Indexes.ShaderCount, 2);
    UseModel({"models/a/s", "models/a/shared", "models/b/shared"}, msGameArchive);
    ResolveResources(Ctx);
    EXPECT_EQ(Rec(0).ShaderIndex, -1);
    EXPECT_EQ(Rec(1).ShaderIndex, -1);
    EXPECT_EQ(Rec(2).ShaderSource, "baseq3/pak0.pk3");
}

// The window's answer against the engine's, per surface: the window takes a picture as the stage names it
// where ET: Legacy's engine takes its PNG first; a shader only the ShaderList defines is the window's alone;
// a surface neither finds anything for, and one both find the same way, are not marked.
TEST_F(GameSearch, WindowAndEngineAnswersAreCompared) {
    MakeZip(Game + "etmain/pak0.pk3",
            {{"scripts/x.shader", OneStageShader("models/x/a", "models/x/t.tga") +
                                      OneStageShader("models/x/b", "models/x/u.tga")},
             {"models/x/t.tga", "tga"},
             {"models/x/t.png", "png"},
             {"models/x/u.tga", "u"}});
    fs::create_directories(Game + "legacy");
    WriteText(Tmp.File("list/own.shader"), OneStageShader("models/x/c", "models/x/u.tga"));
    Ctx.ShaderList.Entries = {Tmp.File("list/own.shader")};
    BuildShaderListIndex(Ctx);
    UseModel({"models/x/a", "models/x/b", "models/x/nothing", "models/x/c"}, msGameArchive);
    Ctx.ArchiveFolder = "models/x/";
    ASSERT_TRUE(SetGameFolder(Ctx, Game));
    ASSERT_EQ(GameProfile(Ctx).Id, TEngineProfileId::ETLegacy);

    const TEngineResolver engine(*Ctx.Game);
    const std::vector<TSurfaceComparison> c = CompareWithEngine(Ctx, engine);
    ASSERT_EQ(c.size(), 4u);
    const struct {
        bool Differs;
        const char* Window;
        const char* Engine;
    } expected[] = {
        {true,
         "shader models/x/a from GAME:\\\\scripts\\x.shader (etmain/pak0.pk3); pictures: models/x/t.tga "
         "(etmain/pak0.pk3)",
         "shader models/x/a from etmain/pak0.pk3:scripts/x.shader; pictures: models/x/t.png "
         "(etmain/pak0.pk3)"},
        {false,
         "shader models/x/b from GAME:\\\\scripts\\x.shader (etmain/pak0.pk3); pictures: models/x/u.tga "
         "(etmain/pak0.pk3)",
         "shader models/x/b from etmain/pak0.pk3:scripts/x.shader; pictures: models/x/u.tga "
         "(etmain/pak0.pk3)"},
        {false, "nothing found (drawn white)", "default shader (no definition and no picture of that name)"},
        {true,
         "shader models/x/c from SHADERLIST:\\\\own.shader (ShaderList); pictures: models/x/u.tga "
         "(etmain/pak0.pk3)",
         "default shader (no definition and no picture of that name)"},
    };
    for (std::size_t i = 0; i < c.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(c[i].Differs, expected[i].Differs);
        EXPECT_EQ(c[i].Window, expected[i].Window);
        EXPECT_EQ(c[i].Engine, expected[i].Engine);
    }

    // The same game read as ET 2.60b (no PNG): the first surface is no longer marked.
    Ctx.GameEngine = &EngineProfile(TEngineProfileId::ET);
    ASSERT_TRUE(SetGameFolder(Ctx, Game));
    const TEngineResolver et(*Ctx.Game);
    EXPECT_FALSE(CompareWithEngine(Ctx, et).at(0).Differs);
}
