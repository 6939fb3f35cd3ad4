// The resource search on a crafted game folder: indexes and their counts, shader and texture precedence,
// skins, extensions, the two text lists, texture creation, and the white surface for which nothing is found.
#include <filesystem>
#include <gtest/gtest.h>

#include "support/MD3TestModels.h"
#include "io/FileExists.h"
#include "models/uMDM.h"
#include "resources/FakeTextureLoader.h"
#include "resources/ZipMaker.h"
#include "resources/uModelSurfaces.h"
#include "resources/uPK3Archive.h"
#include "resources/uQ3Shaders.h"
#include "resources/uResourceSearch.h"
#include "support/TestSupport.h"

using namespace tarvel;

using ziptest::MakeZip;
using ziptest::WriteText;
namespace fs = std::filesystem;

namespace {

// Script packed as scripts/pak.shader, holding six shaders. models/both/inlist and
// models/both/inmap occur again in the list file and in the map archive with other textures, so
// the texture of the resolved stage tells which source won. Models/Caps/Shader keeps its capitals
// to exercise the case-sensitive lookup.
const char* const kPakShaders = R"(// shaders of the game archive
models/pak/shaded
{
	{
		map models/pak/shaded_tex.tga
	}
}

models/both/inlist
{
	{
		map textures/game_version.tga
	}
}

models/both/inmap
{
	{
		map textures/game_version.tga
	}
}

Models/Caps/Shader
{
	{
		map textures/game_version.tga
	}
}

models/lm/withlightmap
{
	{
		map $lightmap
	}
	{
		map models/lm/base.jpg
		blendfunc filter
	}
	{
		map $whiteimage
	}
	{
		map textures/game_version.tga
	}
}

models/sn/part
{
	{
		map textures/game_version.tga
	}
}
)";

// Builds a one-stage shader script. The text lives in a static string that the next call replaces,
// so the result must be copied before calling again; the callers here turn it into a std::string
// at once.
const char* Shader(const char* name, const char* texture) {
    static std::string s;
    s = std::string(name) + "\n{\n\t{\n\t\tmap " + texture + "\n\t}\n}\n";
    return s.c_str();
}

// Builds a complete set of sources for every test: pak0.pk3, loose scripts in etmain/scripts, a
// shader list file and a map archive. Ctx holds plain pointers to Db, Tex and Surfaces, so a test
// changes those members in place and reads the results from them after ResolveResources.
class ResourceSearch : public ::testing::Test {
  protected:
    // Declared first and therefore destroyed last, after Ctx and the archive it may still hold.
    testsupport::TempDir Tmp;
    std::string Game, Temp, ListFile, MapPk3;
    TResourceContext Ctx;
    TShaders Db;
    TFakeTextureLoader Tex;
    TMD3 Model;
    // Bound to Model, which must be declared before it. UseModel assigns new contents to the same
    // Model object, so this adapter shows the surfaces of whichever model was set last.
    TMD3Surfaces Surfaces{Model};
    std::vector<std::string> Statuses;

    // Writes the files and wires up Ctx but selects no game folder. Each test calls SetGameFolder
    // itself, which lets one test run without any.
    void SetUp() override {
        // The trailing slash matters: paths are formed by plain concatenation, and SetGameFolder
        // is expected to store this form even when it is given the folder without the slash.
        Game = Tmp.File("game") + "/";
        Temp = Tmp.File("tmp") + "/";
        fs::create_directories(Temp + "tmpmap");
        MakeZip(Game + "etmain/pak0.pk3", {{"scripts/pak.shader", kPakShaders},
                                           {"scripts/dup.shader", "models/dup/archiveonly\n{\n}\n"},
                                           {"models/pak/shaded_tex.tga", "tga"},
                                           {"models/tex/plain.tga", "tga"},
                                           {"models/tex/onlyjpg.jpg", "jpg"},
                                           {"models/tex/bmp.bmp", "bmp"},
                                           {"models/lm/base.jpg", "jpg"},
                                           {"textures/game_version.tga", "tga"},
                                           {"textures/list_version.tga", "tga"},
                                           {"models/x/model.md3", "md3"}});
        WriteText(Game + "etmain/scripts/disk.shader", Shader("models/disk/shaded", "models/tex/plain.tga"));
        // Same file name as a script in pak0.pk3 but another shader name, so the indexed name
        // shows which of the two copies was read.
        WriteText(Game + "etmain/scripts/dup.shader", "models/dup/diskonly\n{\n}\n");
        ListFile = Tmp.File("list/mylist.shader");
        // Gives models/both/inlist a texture of its own; pak.shader maps the same shader to
        // textures/game_version.tga.
        WriteText(ListFile, Shader("models/both/inlist", "textures/list_version.tga"));
        MapPk3 = Tmp.File("maps/mymap.pk3");
        // textures/map_version.tga and models/tex/mapped.tga exist only in this archive, so
        // finding them proves that the map archive was searched.
        MakeZip(MapPk3, {{"scripts/map.shader", Shader("models/both/inmap", "textures/map_version.tga")},
                         {"textures/map_version.tga", "tga"},
                         {"models/tex/mapped.tga", "tga"},
                         {"models/m/thing.md3", "md3"}});

        Ctx.TempDir = Temp;
        Ctx.Database = &Db;
        Ctx.Textures = &Tex;
        Ctx.Surfaces = &Surfaces;
        // Keeps every status text in order, including the empty ones that clear the display.
        Ctx.Status = [this](const std::string& s) { Statuses.push_back(s); };
    }

    // A model whose surfaces have these names and shader names; every stored shader index is 0, as read from
    // a file.
    void UseModel(const std::vector<std::pair<std::string, std::string>>& surfaces, TModelSource source) {
        Model = md3test::MakeModel(1, 0, static_cast<int>(surfaces.size()));
        for (std::size_t i = 0; i < surfaces.size(); ++i) {
            NameToArray(surfaces[i].first, Model.Header.Surfaces[i].Name);
            NameToArray(surfaces[i].second, Model.Header.Surfaces[i].Shaders[0].Name);
            Model.Header.Surfaces[i].Shaders[0].Index = 0;
        }
        Ctx.ModelKind = mkMD3;
        Ctx.ModelSource = source;
    }

    // Makes the map archive a source for the search. Extraction comes first because it also puts
    // the archive's shader script into tmpmap, the place ShaderFileOf names for a map entry.
    void UseMapArchive() {
        ASSERT_TRUE(ExtractMapEntry(MapPk3, Temp, "models/m/thing.md3"));
        Ctx.MapArchivePath = MapPk3;
        BuildMapIndex(Ctx);
    }

    // at() throws for a surface without a record, so a short result fails the test instead of
    // reading past the end.
    const TSurfaceResolution& Rec(int i) const { return Ctx.Result.Surfaces.at(static_cast<std::size_t>(i)); }
    // Follows a surface to its object in Db and lists the texture names of the stages. An empty
    // list means either that the surface has no object or that its object has no stages; tests
    // that care check the index as well.
    std::vector<std::string> StageNames(int surface) const {
        std::vector<std::string> out;
        const std::int32_t o = Ctx.Result.ObjectOf(surface);
        if (Db.ValidIndex(o))
            for (const auto& st : Db.Shaders[static_cast<std::size_t>(o)].Stages)
                out.push_back(st.Name);
        return out;
    }
};

} // namespace

// The archive and the loose folder hold two scripts each, but dup.shader is in both and counts
// once, which leaves three files. The shader total is 1 from disk.shader, 1 from the loose
// dup.shader and 6 from pak.shader, so 8.
TEST_F(ResourceSearch, GameIndexCountsAndHidesArchiveFilesBehindLooseOnes) {
    ASSERT_TRUE(SetGameFolder(Ctx, Tmp.File("game")));
    EXPECT_EQ(Ctx.GameDir, Game);
    const TETShaders& gi = Ctx.Indexes.GameIndex;
    ASSERT_EQ(gi.size(), 3u);
    EXPECT_EQ(gi[0].FileName, "disk.shader");
    // Source is 0 for a loose file and 1 for a file from the archive; the loose files come first
    // in the index.
    EXPECT_EQ(gi[0].Source, 0);
    EXPECT_EQ(gi[1].FileName, "dup.shader");
    EXPECT_EQ(gi[1].Source, 0);
    EXPECT_EQ(gi[1].ShaderNames, (std::vector<std::string>{"models/dup/diskonly"}));
    EXPECT_EQ(gi[2].FileName, "pak.shader");
    EXPECT_EQ(gi[2].Source, 1);
    // Names keep the order and the capitals of the script, and its leading comment line does not
    // become a name.
    EXPECT_EQ(gi[2].ShaderNames,
              (std::vector<std::string>{"models/pak/shaded", "models/both/inlist", "models/both/inmap",
                                        "Models/Caps/Shader", "models/lm/withlightmap", "models/sn/part"}));
    EXPECT_EQ(Ctx.Indexes.ShaderFileCount, 3);
    EXPECT_EQ(Ctx.Indexes.ShaderCount, 8);
    // Indexing leaves a copy of the archive's script in the work folder, where later steps can
    // read it as a normal file.
    EXPECT_TRUE(fs::exists(Temp + "scripts/pak.shader"));
    EXPECT_EQ(Statuses, (std::vector<std::string>{"", "Checking for shader-files in game-directory...",
                                                  "Checking for shader-files in pak0.pk3...",
                                                  "Total shaderfiles/shaders found: 3 / 8", ""}));
}

// A refused folder does not replace GameDir, but the index built for the earlier folder is emptied
// all the same. After a failed call, GameDir and GameIndex therefore no longer belong together.
TEST_F(ResourceSearch, GameFolderWithoutTheArchiveIsRefused) {
    ASSERT_TRUE(SetGameFolder(Ctx, Game));
    // The etmain folder alone is not enough; it has no pak0.pk3.
    fs::create_directories(Tmp.File("other/etmain"));
    EXPECT_FALSE(SetGameFolder(Ctx, Tmp.File("other")));
    EXPECT_EQ(Ctx.GameDir, Game);
    EXPECT_TRUE(Ctx.Indexes.GameIndex.empty());
    EXPECT_EQ(Ctx.Indexes.ShaderFileCount, 0);
    EXPECT_FALSE(SetGameFolder(Ctx, ""));
    EXPECT_EQ(Ctx.GameDir, Game);
}

// Works without a game folder, so GameIndex stays empty and every match below must come from the
// shader list or the map archive.
TEST_F(ResourceSearch, ShaderListAndMapIndexes) {
    Ctx.ShaderList.Entries = {ListFile, Tmp.File("list/missing.shader"), ListFile};
    BuildShaderListIndex(Ctx);
    ASSERT_EQ(Ctx.Indexes.ShaderListIndex.size(), 1u); // the same file once, a missing one not at all
    EXPECT_EQ(Ctx.Indexes.ShaderListIndex[0].FileName, ListFile);
    EXPECT_EQ(Ctx.Indexes.ShaderCount, 0); // only GameIndex counts

    UseMapArchive();
    ASSERT_EQ(Ctx.Indexes.MapIndex.size(), 1u);
    EXPECT_EQ(Ctx.Indexes.MapIndex[0].Source, 1);
    BuildMapIndex(Ctx); // does not clear, adds nothing twice
    EXPECT_EQ(Ctx.Indexes.MapIndex.size(), 1u);
    // With one entry in the index only position 0 is valid; 1 and -1 are refused rather than read.
    EXPECT_FALSE(IndexShaderFile(Ctx, IndexKind::Map, 1));
    EXPECT_FALSE(IndexShaderFile(Ctx, IndexKind::Map, -1));
    // Indexing an entry again replaces its names. If they were appended, models/both/inmap would
    // be listed twice below.
    EXPECT_TRUE(IndexShaderFile(Ctx, IndexKind::Map, 0));
    EXPECT_EQ(Ctx.Indexes.MapIndex[0].ShaderNames, (std::vector<std::string>{"models/both/inmap"}));

    // Starts entry and pos at 7, a value neither result can have here, so the checks show that
    // FindShader really wrote them.
    std::int32_t flags = 0, entry = 7, pos = 7;
    EXPECT_TRUE(FindShader(Ctx, "models\\both\\inmap", true, flags, entry, pos));
    EXPECT_EQ(flags, rfShaderFound | rfArchive);
    EXPECT_EQ(entry, 0);
    EXPECT_EQ(pos, 0);
    // Returns the real path of the extracted script, while the readable form starting with MAP:
    // goes into Result.ShaderFile.
    EXPECT_EQ(ShaderFileOf(Ctx, flags, entry, true), Temp + "tmpmap/scripts/map.shader");
    // The list index does hold models/both/inlist, so the capitals alone make this lookup fail.
    EXPECT_FALSE(FindShader(Ctx, "models/both/INLIST", true, flags, entry, pos));
    EXPECT_EQ(entry, -1);
    // Both lookups added an entry, the failed one an empty string. This keeps the list in step
    // with the surfaces when each surface is looked up once.
    EXPECT_EQ(Ctx.Result.ShaderNameFound, (std::vector<std::string>{"models/both/inmap", ""}));
    EXPECT_EQ(Ctx.Result.ShaderFile, (std::vector<std::string>{"MAP:\\\\scripts\\map.shader"}));
    EXPECT_EQ(ShaderFileOf(Ctx, rfShaderList, 3, false), ""); // an entry outside its index
}

// Runs all sources together, one surface per rule. The indexes for the game, the list and the map
// must be built before ResolveResources, which searches them in the order list, map, game and
// tries textures only after shaders.
TEST_F(ResourceSearch, ResolvesEachSurfaceInTheGivenPrecedence) {
    ASSERT_TRUE(SetGameFolder(Ctx, Game));
    Ctx.ShaderList.Entries = {ListFile};
    BuildShaderListIndex(Ctx);
    UseMapArchive();
    UseModel({{"s0", "models/pak/shaded.tga"},     // shader beats the texture of that name
              {"s1", "models/tex/plain.tga"},      // texture in the game archive
              {"s2", "models/tex/onlyjpg.tga"},    // ".tga" asked for, ".jpg" found
              {"s3", "MODELS/TEX/BMP"},            // no extension: ".tga", ".jpg", ".bmp" tried
              {"s4", "models/both/inlist"},        // ShaderList before map and game
              {"s5", "models/both/inmap.jpg"},     // map before game
              {"s6", "Models/Caps/Shader"},        // index names are case-sensitive: not found
              {"s7", "models\\pak\\shaded"},       // backslashes match the "/" form
              {"s8", "models/disk/shaded"},        // loose script in etmain/scripts
              {"s9", "models/dup/archiveonly"},    // hidden by the loose file of the same name
              {"s10", "\"models/tex/plain.tga\""}, // quotes removed
              {"s11", "models/nothing/here.tga"},  // nothing anywhere
              {"s12", "models/tex/mapped.tga"}},   // texture in the map archive
             msMapArchive);
    // No script holds a shader called models/m/s0 or the like, so the surface names add no matches
    // of their own here.
    Ctx.ArchiveFolder = "models/m/";
    ResolveResources(Ctx);

    // Scripts from an archive are reported with a GAME: or MAP: prefix and backslashes; the loose
    // disk.shader is reported by its full path.
    const std::string pak = "GAME:\\\\scripts\\pak.shader";
    // One row per surface, in the same order as above. Shader hits show 0x43 for the game, 0x42
    // for the map and 0x22 for the list; texture hits show 0x45 for the game and 0x44 for the map;
    // 0 means nothing was found. Stages from a script keep the slashes of its map line, while a
    // plain texture is named with backslashes and the extension that was found, as in
    // models\tex\onlyjpg.jpg for s2.
    const struct {
        std::int32_t Flags;
        const char* Found;
        std::string File;
        std::vector<std::string> Stages;
    } want[] = {
        {0x43, "models/pak/shaded", pak, {"models/pak/shaded_tex.tga"}},
        {0x45, "", "", {"models\\tex\\plain.tga"}},
        {0x45, "", "", {"models\\tex\\onlyjpg.jpg"}},
        {0x45, "", "", {"models\\tex\\bmp.bmp"}},
        {0x22, "models/both/inlist", "SHADERLIST:\\\\mylist.shader", {"textures/list_version.tga"}},
        {0x42, "models/both/inmap", "MAP:\\\\scripts\\map.shader", {"textures/map_version.tga"}},
        {0, "", "", {}},
        {0x43, "models/pak/shaded", pak, {"models/pak/shaded_tex.tga"}},
        {0x43, "models/disk/shaded", Game + "etmain/scripts/disk.shader", {"models/tex/plain.tga"}},
        {0, "", "", {}},
        {0x45, "", "", {"models\\tex\\plain.tga"}},
        {0, "", "", {}},
        {0x44, "", "", {"models\\tex\\mapped.tga"}},
    };
    const int n = static_cast<int>(std::size(want));
    // Each list needs one entry per surface, including those for which nothing was found;
    // otherwise later entries would shift to the wrong surface.
    ASSERT_EQ(Ctx.Result.Surfaces.size(), static_cast<std::size_t>(n));
    ASSERT_EQ(Ctx.Result.ShaderNameFound.size(), static_cast<std::size_t>(n));
    ASSERT_EQ(Ctx.Result.ShaderFile.size(), static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) {
        SCOPED_TRACE("surface s" + std::to_string(i));
        const auto& w = want[i];
        EXPECT_EQ(Rec(i).Flags, w.Flags);
        EXPECT_EQ(Ctx.Result.ShaderNameFound[static_cast<std::size_t>(i)], w.Found);
        EXPECT_EQ(Ctx.Result.ShaderFile[static_cast<std::size_t>(i)], w.File);
        // The same outcome is stored twice, in the two parallel lists and in the surface's own
        // record, and both must agree.
        EXPECT_EQ(Rec(i).ShaderNameFound, w.Found);
        EXPECT_EQ(Rec(i).ShaderFile, w.File);
        EXPECT_EQ(StageNames(i), w.Stages);
        // Rows without stages are the surfaces with no match, and these must not point at any
        // object.
        if (w.Stages.empty()) {
            EXPECT_EQ(Rec(i).ShaderIndex, -1);
        } else {
            ASSERT_TRUE(Db.ValidIndex(Rec(i).ShaderIndex));
            EXPECT_EQ(Db.Shaders[static_cast<std::size_t>(Rec(i).ShaderIndex)].Flags, w.Flags);
            // The index is also written back into the model, not only into the result.
            EXPECT_EQ(Surfaces.ShaderIndex(i), Rec(i).ShaderIndex);
            const TShaderTexture& st = Db.Shaders[static_cast<std::size_t>(Rec(i).ShaderIndex)].Stages[0];
            EXPECT_NE(st.GLTexture, 0u) << st.Name;
            // The fake loader's picture size, expected alike for tga, jpg and bmp.
            EXPECT_EQ(st.Width, 64);
            EXPECT_EQ(st.Height, 32);
        }
    }
    // Textures were extracted where the loaders look for them.
    EXPECT_TRUE(fs::exists(Temp + "models/tex/onlyjpg.jpg"));
    // list_version.tga comes from pak0.pk3 although a list shader asks for it, so it lands in the
    // work folder itself. Files from the map archive go below tmpmap, which keeps equal paths from
    // the two archives apart.
    EXPECT_TRUE(fs::exists(Temp + "textures/list_version.tga"));
    EXPECT_TRUE(fs::exists(Temp + "tmpmap/textures/map_version.tga"));
    EXPECT_TRUE(fs::exists(Temp + "tmpmap/models/tex/mapped.tga"));
    // The last status is empty, so no progress message stays on display.
    EXPECT_EQ(Statuses.back(), "");
}

// A texture lies right beside the model and is still not looked for, because no game folder is
// set. The result keeps one record per surface with object -1, while the two name lists stay
// empty.
TEST_F(ResourceSearch, NothingIsResolvedWithoutAGameFolder) {
    const std::string dir = Tmp.File("disk") + "/";
    WriteText(dir + "plain.tga", "tga");
    UseModel({{"s0", "models/tex/plain.tga"}}, msDisk);
    Ctx.ModelDir = dir;
    ResolveResources(Ctx);
    EXPECT_TRUE(Db.Shaders.empty());
    EXPECT_TRUE(Ctx.Result.ShaderFile.empty());
    EXPECT_TRUE(Ctx.Result.ShaderNameFound.empty());
    ASSERT_EQ(Ctx.Result.Surfaces.size(), 1u);
    EXPECT_EQ(Ctx.Result.ObjectOf(0), -1);
    EXPECT_TRUE(Tex.Loaded.empty());
}

TEST_F(ResourceSearch, DiskModelFindsTexturesBesideItWhateverTheirCase) {
    ASSERT_TRUE(SetGameFolder(Ctx, Game));
    const std::string dir = Tmp.File("disk") + "/";
    WriteText(dir + "Plain.TGA", "tga");
    WriteText(dir + "Other.JPG", "jpg");
    UseModel({{"s0", "models/tex/plain.tga"},
              {"s1", "models/whatever/other.tga"},
              {"s2", "models/pak/shaded.tga"}},
             msDisk);
    Ctx.ModelDir = dir;
    Ctx.ModelFileFolder = dir;
    ResolveResources(Ctx);
    // models/tex/plain.tga is in pak0.pk3 as well; the absence of the archive flags shows that the
    // file beside the model comes first.
    EXPECT_EQ(Rec(0).Flags, rfTextureFound);
    EXPECT_EQ(StageNames(0), (std::vector<std::string>{"plain.tga"}));
    EXPECT_EQ(Rec(1).Flags, rfTextureFound);
    EXPECT_EQ(StageNames(1), (std::vector<std::string>{"other.jpg"}));
    EXPECT_EQ(Rec(2).Flags, 0x43); // a shader still beats a texture beside the model
    // At least two, since the shader of the third surface can load a texture of its own. The
    // loader receives the name with the case found on disk, whereas the stage keeps the lower-case
    // name.
    ASSERT_GE(Tex.Loaded.size(), 2u);
    EXPECT_EQ(Tex.Loaded[0], dir + "Plain.TGA");
    EXPECT_EQ(Tex.Loaded[1], dir + "Other.JPG");
}

// The four surfaces cover a skin that supplies a shader, a skin that supplies a texture, a skin
// whose name leads nowhere, and a surface the skin does not mention.
TEST_F(ResourceSearch, SkinOverridesTheModelAndRecordsTheResolvedName) {
    ASSERT_TRUE(SetGameFolder(Ctx, Game));
    UseModel({{"Body", "models/nothing/here"},
              {"head", "models/pak/shaded"},
              {"legs", "models/pak/shaded"},
              {"arms", "models/pak/shaded"}},
             msGameArchive);
    Ctx.ArchiveFolder = "models/x/";
    Ctx.Skin.LoadFromText(
        "body,models/disk/shaded.tga\nhead,models/tex/onlyjpg.tga\nlegs,models/nothing/at_all\n");
    ResolveResources(Ctx);
    // The surface is called Body and the record body, so the search lowers the surface name before
    // asking the skin.
    EXPECT_EQ(Rec(0).Flags, rfFromSkin | 0x43);
    EXPECT_EQ(StageNames(0), (std::vector<std::string>{"models/tex/plain.tga"}));
    EXPECT_EQ(Ctx.Skin.GetResolvedName("body"), "models/disk/shaded"); // without extension when a shader
    EXPECT_EQ(Rec(1).Flags, rfFromSkin | 0x45);
    // Keeps the extension from the skin, although the file found was onlyjpg.jpg.
    EXPECT_EQ(Ctx.Skin.GetResolvedName("head"), "models/tex/onlyjpg.tga");
    // The model's own shader would have resolved, but there is no fallback to it: once the skin
    // names a surface, only the skin's name is tried.
    EXPECT_EQ(Rec(2).Flags, rfFromSkin);
    EXPECT_EQ(Rec(2).ShaderIndex, -1);
    EXPECT_EQ(Ctx.Skin.GetResolvedName("legs"), "");
    EXPECT_EQ(Rec(3).Flags, 0x43);
}

// Uses the four stages of models/lm/withlightmap: $lightmap, base.jpg with blendfunc filter,
// $whiteimage and game_version.tga without a blendFunc.
TEST_F(ResourceSearch, LightmapAndWhiteImageStagesGetNoTextureAndBlendDefaultsFollowAlpha) {
    ASSERT_TRUE(SetGameFolder(Ctx, Game));
    UseModel({{"s0", "models/lm/withlightmap"}, {"s1", "models/pak/shaded"}, {"s2", "models/tex/onlyjpg"}},
             msGameArchive);
    ResolveResources(Ctx);
    const auto& lm = Db.Shaders.at(static_cast<std::size_t>(Rec(0).ShaderIndex)).Stages;
    ASSERT_EQ(lm.size(), 4u);
    EXPECT_TRUE(lm[0].Lightmap);
    EXPECT_EQ(lm[0].GLTexture, 0u);
    EXPECT_TRUE(lm[2].WhiteImage);
    EXPECT_EQ(lm[2].GLTexture, 0u);
    EXPECT_NE(lm[1].GLTexture, 0u);
    EXPECT_EQ(lm[1].BlendSrc, 0x0306); // blendfunc filter kept
    EXPECT_EQ(lm[1].BlendDst, 0);
    // 0x0302 and 0x0303 are GL_SRC_ALPHA and GL_ONE_MINUS_SRC_ALPHA, the usual pair for
    // transparency.
    EXPECT_EQ(lm[3].BlendSrc, 0x0302); // no blendFunc, texture with alpha
    EXPECT_EQ(lm[3].BlendDst, 0x0303);
    EXPECT_TRUE(lm[3].HasAlpha);
    const auto& jpg = Db.Shaders.at(static_cast<std::size_t>(Rec(2).ShaderIndex)).Stages;
    EXPECT_EQ(jpg.at(0).BlendSrc, 0x0306); // a plain texture keeps its (DST_COLOR, ZERO)
    EXPECT_FALSE(jpg.at(0).HasAlpha);
    // $lightmap is a keyword and not a file name, so it must not reach the loader.
    for (const std::string& f : Tex.Loaded)
        EXPECT_EQ(f.find("lightmap"), std::string::npos);
}

// The first surface owns object 0, and the second still has 0 in its stored index field. Drawing
// by that field would give it the first surface's shader, so the object has to be taken from
// ObjectOf, which says -1.
TEST_F(ResourceSearch, SurfaceWithNothingFoundIsDrawnWhiteNotWithAnotherSurfacesShader) {
    ASSERT_TRUE(SetGameFolder(Ctx, Game));
    UseModel({{"found", "models/pak/shaded"}, {"lost", "models/nothing/here"}}, msGameArchive);
    ResolveResources(Ctx);
    ASSERT_EQ(Db.Shaders.size(), 1u);
    EXPECT_EQ(Ctx.Result.ObjectOf(0), 0);
    EXPECT_EQ(Ctx.Result.ObjectOf(1), -1);
    // A surface number beyond the model also gives -1.
    EXPECT_EQ(Ctx.Result.ObjectOf(7), -1);
    // The stored index field keeps the value it had (0 from the file), as the writers expect.
    EXPECT_EQ(Surfaces.ShaderIndex(1), 0);
}

// With no stored shader name, the search joins the archive folder and the surface name: models/sn/
// and part give models/sn/part, which pak.shader holds.
TEST_F(ResourceSearch, SurfaceNameShaderInTheModelsArchiveFolder) {
    ASSERT_TRUE(SetGameFolder(Ctx, Game));
    UseModel({{"part", ""}, {"part.x", ""}}, msGameArchive);
    Ctx.ArchiveFolder = "models/sn/";
    ResolveResources(Ctx);
    EXPECT_EQ(Rec(0).Flags, rfSurfaceNameShader | 0x43);
    EXPECT_EQ(Ctx.Result.ShaderNameFound, (std::vector<std::string>{"models/sn/part", ""}));
    EXPECT_EQ(Ctx.Result.ShaderFile[0], "GAME:\\\\scripts\\pak.shader");
    // Regression: the shader is loaded under the name that matched, so the surface is not left white.
    EXPECT_EQ(StageNames(0), (std::vector<std::string>{"textures/game_version.tga"}));
    EXPECT_EQ(Rec(1).Flags, 0); // a surface name with an extension is not tried
    EXPECT_EQ(Rec(1).ShaderIndex, -1);
}

// Compares what comes from parsing a script. Texture handle, size and alpha are left out because
// the freshly read objects never load textures.
void ExpectSameStages(const std::vector<TShaderTexture>& a, const std::vector<TShaderTexture>& b) {
    // Must stop here on a difference, since the loop indexes both lists by the length of the
    // first.
    ASSERT_EQ(a.size(), b.size());
    for (std::size_t k = 0; k < a.size(); ++k) {
        SCOPED_TRACE("stage " + std::to_string(k));
        EXPECT_EQ(a[k].Name, b[k].Name);
        EXPECT_EQ(a[k].Cull, b[k].Cull);
        EXPECT_EQ(a[k].EnvironmentMap, b[k].EnvironmentMap);
        EXPECT_EQ(a[k].BlendSrc, b[k].BlendSrc);
        EXPECT_EQ(a[k].BlendDst, b[k].BlendDst);
        EXPECT_EQ(a[k].AlphaFunc, b[k].AlphaFunc);
        EXPECT_EQ(a[k].Clamp, b[k].Clamp);
        EXPECT_EQ(a[k].Sky, b[k].Sky);
        EXPECT_EQ(a[k].AnimMap, b[k].AnimMap);
        EXPECT_EQ(a[k].VideoMap, b[k].VideoMap);
        EXPECT_EQ(a[k].Lightmap, b[k].Lightmap);
        EXPECT_EQ(a[k].WhiteImage, b[k].WhiteImage);
        EXPECT_EQ(a[k].PolygonOffset, b[k].PolygonOffset);
    }
}

// Every surface of a resolution gets the object that reading its shader file anew would give, although each
// file is read and normalised once per resolution.
TEST_F(ResourceSearch, CachedShaderFilesGiveTheSameObjectsAsReadingThemAnew) {
    ASSERT_TRUE(SetGameFolder(Ctx, Game));
    const std::string real = testsupport::Fixture("shader/etl__unsorted.shader");
    Ctx.ShaderList.Entries = {real};
    BuildShaderListIndex(Ctx);
    ASSERT_EQ(Ctx.Indexes.ShaderListIndex.size(), 1u);
    std::vector<std::pair<std::string, std::string>> surfaces;
    std::vector<std::string> names;
    // Takes only names that survive the trip through the model: the search lowers the requested
    // name, so one with capitals would not match, and 63 characters plus the closing zero is the
    // most a 64-byte name field holds.
    for (const std::string& n : Ctx.Indexes.ShaderListIndex[0].ShaderNames)
        if (n == LowerCaseAscii(n) && n.size() < 64) {
            names.push_back(n);
            surfaces.emplace_back("s" + std::to_string(surfaces.size()), n);
        }
    // Guards against a filter or fixture change that would leave the comparison with hardly any
    // names.
    ASSERT_GT(names.size(), 300u);
    UseModel(surfaces, msDisk);
    ResolveResources(Ctx);
    TShaders fresh;
    for (std::size_t i = 0; i < names.size(); ++i) {
        SCOPED_TRACE(names[i]);
        const std::int32_t o = Ctx.Result.ObjectOf(static_cast<int>(i));
        ASSERT_TRUE(Db.ValidIndex(o));
        // Reads the script from disk for each name. 0x22 is the flag value the search gives to a
        // shader from the list.
        const std::int32_t f = fresh.LoadShader(real, names[i], names[i], 0x22);
        ExpectSameStages(Db.Shaders[static_cast<std::size_t>(o)].Stages,
                         fresh.Shaders[static_cast<std::size_t>(f)].Stages);
    }
    // A name that no line holds gives an object without stages, as LoadShader does.
    UseModel({{"s0", "models/pak/shaded"}}, msGameArchive);
    // Replaces the extracted script after it was indexed. The index still lists models/pak/shaded,
    // so the lookup succeeds, but the file read afterwards no longer holds that name.
    WriteText(Temp + "scripts/pak.shader", "something else\n");
    ResolveResources(Ctx);
    ASSERT_TRUE(Db.ValidIndex(Ctx.Result.ObjectOf(0)));
    EXPECT_TRUE(Db.Shaders[0].Stages.empty());
}

// Game entries go to the work folder and map entries to tmpmap below it. A missing entry is
// reported by false, a missing archive by an exception.
TEST_F(ResourceSearch, ArchiveEntriesExtractIntoTheWorkFolders) {
    ASSERT_TRUE(SetGameFolder(Ctx, Game));
    ASSERT_TRUE(ExtractGameEntry(*Ctx.Game, Temp, "models/x/model.md3"));
    EXPECT_EQ(ziptest::ReadText(Temp + "models/x/model.md3"), "md3");
    EXPECT_FALSE(ExtractGameEntry(*Ctx.Game, Temp, "models/x/none.md3"));
    // Capitals and backslashes in the requested name still match models/m/thing.md3. The map's
    // shader script is unpacked along with it.
    ASSERT_TRUE(ExtractMapEntry(MapPk3, Temp, "MODELS\\M\\thing.md3"));
    EXPECT_TRUE(fs::exists(Temp + "tmpmap/scripts/map.shader"));
    EXPECT_TRUE(fs::exists(Temp + "tmpmap/models/m/thing.md3"));
    EXPECT_THROW(ExtractMapEntry(Tmp.File("maps/gone.pk3"), Temp, "x"), EArchiveError);
}

// Runs the same search on an MDM model through its own surface adapter, then embeds the skin.
// EmbedSkin must follow ResolveResources because it writes the resolved names that the search
// records in the skin.
TEST_F(ResourceSearch, SkeletalSurfacesResolveAndTakeTheEmbeddedSkin) {
    ASSERT_TRUE(SetGameFolder(Ctx, Game));
    TMDM mdm;
    mdm.Surfaces.resize(2);
    NameToArray("u_body", mdm.Surfaces[0].Name);
    NameToArray("models/pak/shaded", mdm.Surfaces[0].Shader);
    NameToArray("l_legs", mdm.Surfaces[1].Name);
    NameToArray("models/none/legs.tga", mdm.Surfaces[1].Shader);
    // A stale value, so the check below shows that the search overwrote it.
    mdm.Surfaces[1].ShaderIndex = 5;
    TMDMSurfaces skeletal(mdm);
    Ctx.Surfaces = &skeletal;
    Ctx.ModelKind = mkMDM;
    Ctx.ModelSource = msGameArchive;
    Ctx.Skin.LoadFromText("l_legs,models/tex/onlyjpg.tga\n");
    ResolveResources(Ctx);
    EXPECT_EQ(Rec(0).Flags, 0x43);
    EXPECT_EQ(mdm.Surfaces[0].ShaderIndex, Rec(0).ShaderIndex);
    EXPECT_EQ(Rec(1).Flags, rfFromSkin | 0x45);
    EXPECT_EQ(mdm.Surfaces[1].ShaderIndex, Rec(1).ShaderIndex);
    // Only l_legs has a skin record, so one surface is changed and u_body keeps its stored name.
    EXPECT_EQ(EmbedSkin(Ctx.Skin, skeletal), 1);
    EXPECT_EQ(ArrayToName(mdm.Surfaces[1].Shader), "models/tex/onlyjpg.tga");
    EXPECT_EQ(ArrayToName(mdm.Surfaces[0].Shader), "models/pak/shaded");
}
