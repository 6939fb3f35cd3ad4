// Engine profiles and game folders: the engines' archive order, the names they try for pictures and models,
// cutting a chosen path at the base folder, the engine guess and the mod folders.
#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "resources/ZipMaker.h"
#include "resources/uEngineProfiles.h"
#include "resources/uGameFolder.h"
#include "support/TestSupport.h"

using namespace tarvel;

using testsupport::TempDir;
using ziptest::MakeZip;
using ziptest::WriteText;

namespace {

// Compares the engine rules for file names and game folders with tables of expected results, one
// row per case. The profile, ordering and candidate tests only pass names in and need no files;
// the tests of the engine guess and the mod folders build small game trees in a temporary folder
// and look at those. The short accessors return references to the rows of the profile table
// itself, so a case can hold a row's address and a result can be checked by comparing pointers.
const TEngineProfile& ET() {
    return EngineProfile(TEngineProfileId::ET);
}
const TEngineProfile& Legacy() {
    return EngineProfile(TEngineProfileId::ETLegacy);
}
const TEngineProfile& Q3() {
    return EngineProfile(TEngineProfileId::Quake3);
}
const TEngineProfile& RTCW() {
    return EngineProfile(TEngineProfileId::RTCW);
}

// A valid archive with one entry that no test looks at: what counts is the path it is created
// under.
void MakeArchive(const std::string& path) {
    MakeZip(path, {{"readme.txt", "x"}});
}

} // namespace

TEST(EngineProfiles, EveryRowIsComplete) {
    std::set<std::string> keys;
    for (const TEngineProfile& p : EngineProfiles()) {
        SCOPED_TRACE(p.Key);
        // insert gives false in its second member when the key is already in the set.
        EXPECT_TRUE(keys.insert(p.Key).second) << "two rows share a key";
        // Compares addresses: both lookups must return the row itself, not an equal copy, because
        // other tests identify a profile by its pointer.
        EXPECT_EQ(&EngineProfile(p.Id), &p);
        EXPECT_EQ(FindEngineProfile(p.Key), &p);
        EXPECT_FALSE(p.ImageExtensions.empty());
        EXPECT_FALSE(p.ModelExtensions.empty());
        EXPECT_GT(p.Limits.MaxQPath, 0);
        EXPECT_GT(p.Limits.SurfaceMaxVerts, 0);
        // The pointer is tested before its first character, so a null source fails the check
        // instead of crashing it.
        for (const char* source : {p.Sources.Folders, p.Sources.Archives, p.Sources.Lookup, p.Sources.Images,
                                   p.Sources.Models, p.Sources.Shaders, p.Sources.Limits})
            EXPECT_TRUE(source && *source);
    }
    // Comparing the whole set also fixes the number of rows, so a new engine has to be added here.
    EXPECT_EQ(keys, (std::set<std::string>{"et", "etlegacy", "q3", "rtcw"}));
    EXPECT_EQ(FindEngineProfile("ETLEGACY"), &Legacy());
    EXPECT_EQ(FindEngineProfile("quake"), nullptr);
}

TEST(EngineProfiles, ModelLimitsAreTheEnginesOwn) {
    // Every limit of every row as the engine's source defines it: MAX_QPATH and the shader name field, the
    // MD3 header limits (0 where ET: Legacy comments them out), the largest surface drawn (R_LoadMD3 and
    // RB_CheckOverflow: one below SHADER_MAX_VERTEXES 1000, 1025, 10000 and (SHADER_MAX_INDEXES - 1) / 3),
    // the MDM, MDX and MDS limits and MAX_SHADER_FILES.
    const struct {
        const TEngineProfile& Profile;
        // Read by position, in the order of the list built in the loop below. The two surface
        // limits fit six indexes per vertex: for ET 1025 gives 1024 vertices and (6 * 1025 - 1) /
        // 3 = 2049 triangles, for 1000 it is 999 and 1999.
        std::vector<int> Values;
    } cases[] = {
        {ET(), {64, 64, 4, 4096, 8192, 32, 1024, 16, 256, 1024, 2049, 6000, 8192, 32, 128, 128, 128, 4096}},
        {Legacy(), {64, 64, 4, 0, 0, 0, 0, 0, 0, 9999, 19999, 6000, 8192, 32, 128, 128, 128, 4096}},
        {Q3(), {64, 64, 3, 4096, 8192, 32, 1024, 16, 256, 999, 1999, 0, 0, 0, 0, 0, 0, 4096}},
        {RTCW(), {64, 64, 1, 4096, 8192, 32, 1024, 16, 256, 999, 1999, 0, 0, 0, 0, 0, 128, 4096}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Profile.Key);
        const TModelLimits& l = c.Profile.Limits;
        // The order must match the columns of the table above; a limit added in one place goes to
        // the same place in the other.
        const std::vector<int> values = {l.MaxQPath,        l.MaxShaderName,       l.MD3MaxLods,
                                         l.MD3MaxVerts,     l.MD3MaxTriangles,     l.MD3MaxSurfaces,
                                         l.MD3MaxFrames,    l.MD3MaxTags,          l.MD3MaxShaders,
                                         l.SurfaceMaxVerts, l.SurfaceMaxTriangles, l.MDMMaxVerts,
                                         l.MDMMaxTriangles, l.MDMMaxSurfaces,      l.MDMMaxTags,
                                         l.MDXMaxBones,     l.MDSMaxBones,         l.MaxShaderFiles};
        EXPECT_EQ(values, c.Values);
    }
}

// The order depends on character codes. In "z_mod" against "zMOD" the second characters are "_"
// (95) and "M" (77), so z_mod comes later; folding to lower case would make it 95 against 109 and
// turn the result round. The byte C3 read as a signed char is -61, less than the 0 that ends the
// shorter name.
TEST(EngineProfiles, PathCompareIsTheEnginesSortOrder) {
    const struct {
        const char* A;
        const char* B;
        int Sign;
    } cases[] = {
        {"pak0.pk3", "pak1.pk3", -1},
        {"PAK1.pk3", "pak0.pk3", 1},    // case ignored
        {"pak0.pk3", "PAK0.PK3", 0},    //
        {"pak0.pk3", "pak0_x.pk3", -1}, // "." before "_"
        {"z_mod.pk3", "zMOD.pk3", 1},   // letters compare as upper case, below "_"
        {"a\\b", "a/b", 0},             // separators alike
        {"a:b", "a/b", 0},              //
        {"pak", "pak0", -1},            // a prefix first
        {"pak\xC3\xA9", "pak", -1},     // a byte above 127 is negative, below the end of the name
        {"pak\xC3\xA9", "pak0", -1},    //
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.A) + " vs " + c.B);
        const int r = EnginePathCompare(c.A, c.B);
        // Reduces the result to -1, 0 or 1, as only its sign matters.
        EXPECT_EQ((r > 0) - (r < 0), c.Sign);
        // Swapping the arguments must swap the sign; a sort needs this to give one definite order.
        const int back = EnginePathCompare(c.B, c.A);
        EXPECT_EQ((back > 0) - (back < 0), -c.Sign);
    }
}

TEST(EngineProfiles, ArchivesLoadInTheEnginesOrder) {
    // Shuffled and in mixed case on purpose, with a text file that no engine may take for an
    // archive.
    const std::vector<std::string> names = {"pak2.pk3",    "mp_pak0.pk3", "PAK1.PK3",
                                            "sp_pak1.pk3", "pak0.pk3",    "zz.pk3dir",
                                            "readme.txt",  "Mp_pak9.pk3", "a.pk3dir"};
    const struct {
        const TEngineProfile* Profile;
        // From first loaded to last. Only ET: Legacy and Quake 3 take the .pk3dir folders, and
        // RTCW moves mp_pak0.pk3 behind the plain paks.
        std::vector<std::string> Order;
    } cases[] = {
        {&ET(), {"mp_pak0.pk3", "Mp_pak9.pk3", "pak0.pk3", "PAK1.PK3", "pak2.pk3", "sp_pak1.pk3"}},
        {&Legacy(),
         {"a.pk3dir", "mp_pak0.pk3", "Mp_pak9.pk3", "pak0.pk3", "PAK1.PK3", "pak2.pk3", "sp_pak1.pk3",
          "zz.pk3dir"}},
        {&Q3(),
         {"a.pk3dir", "mp_pak0.pk3", "Mp_pak9.pk3", "pak0.pk3", "PAK1.PK3", "pak2.pk3", "sp_pak1.pk3",
          "zz.pk3dir"}},
        // mp_ sorts as zz_ (case-sensitive, so "Mp_" does not), sp_ is never loaded.
        {&RTCW(), {"Mp_pak9.pk3", "pak0.pk3", "PAK1.PK3", "pak2.pk3", "mp_pak0.pk3"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Profile->Key);
        EXPECT_EQ(OrderArchives(*c.Profile, names), c.Order);
    }
}

TEST(EngineProfiles, ArchivesBeyondTheLimitAreIgnored) {
    std::vector<std::string> names;
    // Starting at 10000 keeps all numbers at five digits, so the order by name equals the order by
    // number.
    for (int i = 0; i < 1030; ++i)
        names.push_back("p" + std::to_string(10000 + i) + ".pk3");
    EXPECT_EQ(OrderArchives(ET(), names).size(), 1024u);
    // The cut falls after sorting and drops the end of the list: 1024 names from p10000 reach
    // p11023, and the last six are ignored. ET: Legacy keeps all 1030.
    EXPECT_EQ(OrderArchives(ET(), names).back(), "p11023.pk3");
    EXPECT_EQ(OrderArchives(Legacy(), names).size(), 1030u);
}

// Shows four ways to treat the extension. ET and RTCW fall back from tga to jpg but not from jpg
// to tga. ET: Legacy drops the given extension and runs through its own list, so a .jpg is first
// tried as .png. Quake 3 tries the given one first and then the others; an extension it does not
// know, like .dds, stays part of the name. The dot in "t.x/a" belongs to the folder and is no
// extension.
TEST(EngineProfiles, PictureNamesTriedPerEngine) {
    const struct {
        const TEngineProfile* Profile;
        const char* Name;
        // In the order of trying, which the comparison checks too; an empty list means that the
        // engine has no file to try for that name.
        std::vector<std::string> Tried;
    } cases[] = {
        {&ET(), "t/a.tga", {"t/a.tga", "t/a.jpg", "t/a.TGA"}},
        {&ET(), "t/a.jpg", {"t/a.jpg", "t/a.JPG"}},
        {&ET(), "t/a.png", {}}, // no PNG loader
        {&ET(), "t/a", {}},
        {&RTCW(), "t/a.TGA", {"t/a.TGA", "t/a.jpg"}},
        {&Legacy(), "t/a.jpg", {"t/a.png", "t/a.tga", "t/a.jpg", "t/a.jpeg", "t/a.pcx", "t/a.bmp"}},
        {&Legacy(), "t.x/a", {"t.x/a.png", "t.x/a.tga", "t.x/a.jpg", "t.x/a.jpeg", "t.x/a.pcx", "t.x/a.bmp"}},
        {&Q3(), "t/a.png", {"t/a.png", "t/a.tga", "t/a.jpg", "t/a.jpeg", "t/a.pcx", "t/a.bmp", "t/a.pvr"}},
        {&Q3(), "t/a.tga", {"t/a.tga", "t/a.jpg", "t/a.jpeg", "t/a.png", "t/a.pcx", "t/a.bmp", "t/a.pvr"}},
        {&Q3(),
         "t/a.dds",
         {"t/a.dds.tga", "t/a.dds.jpg", "t/a.dds.jpeg", "t/a.dds.png", "t/a.dds.pcx", "t/a.dds.bmp",
          "t/a.dds.pvr"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.Profile->Key) + " " + c.Name);
        EXPECT_EQ(ImageCandidates(*c.Profile, c.Name), c.Tried);
    }
}

// ET and RTCW prefer the .mdc even when the .md3 is asked for, while ET: Legacy tries .md3 first
// whichever of the two is named. A .mdm has no substitute.
TEST(EngineProfiles, ModelNamesTriedPerEngine) {
    const struct {
        const TEngineProfile* Profile;
        const char* Name;
        std::vector<std::string> Tried;
    } cases[] = {
        {&ET(), "m/a.md3", {"m/a.mdc", "m/a.md3"}},
        {&RTCW(), "m/a.md3", {"m/a.mdc", "m/a.md3"}},
        {&Legacy(), "m/a.md3", {"m/a.md3", "m/a.mdc"}},
        {&Legacy(), "m/a.mdc", {"m/a.md3", "m/a.mdc"}},
        {&Q3(), "m/a.md3", {"m/a.md3", "m/a.iqm", "m/a.mdr"}},
        {&ET(), "m/a.mdm", {"m/a.mdm"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.Profile->Key) + " " + c.Name);
        EXPECT_EQ(ModelCandidates(*c.Profile, c.Name), c.Tried);
    }
}

// Base folder names match without regard to case and only as whole path components. The result
// uses forward slashes and ends in one; it is empty when no component matches, and "./" when the
// path starts with the base folder.
TEST(GameFolder, CutsAtAWholeBaseFolderComponent) {
    const struct {
        const char* Path;
        const char* Game;
    } cases[] = {
        {"/x/domain/etmain/pak0.pk3", "/x/domain/"},
        {"/x/domain/pak0.pk3", ""}, // "domain" holds "main" but is not it
        {"/x/etmain2/pak0.pk3", ""},
        {"/games/Q3/BASEQ3/maps/a.map", "/games/Q3/"},
        {"C:\\Games\\RTCW\\Main\\mp_pak0.pk3", "C:/Games/RTCW/"},
        {"/games/main/et/etmain/models/a.md3", "/games/main/et/"}, // the last base folder counts
        {"/games/et/etmain", "/games/et/"},
        {"/etmain/pak0.pk3", "/"},
        {"etmain/pak0.pk3", "./"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Path);
        EXPECT_EQ(CutAtBaseFolder(c.Path), c.Game);
    }
}

// An etmain folder counts only with pak0.pk3 in it, and main only with mp_pak0.pk3. A legacy
// folder beside etmain, even an empty one, turns the guess from ET into ET: Legacy and is also
// reported as the mod.
TEST(GameFolder, GuessesTheEngineFromWhatTheFolderHolds) {
    const struct {
        std::vector<std::string> Archives; // files created below the game folder
        std::vector<std::string> Folders;  // empty folders created below it
        const TEngineProfile* Profile;
        const char* Mod;
    } cases[] = {
        {{"etmain/pak0.pk3"}, {}, &ET(), ""},
        {{"etmain/pak0.pk3"}, {"legacy"}, &Legacy(), "legacy"},
        {{"ETMAIN/PAK0.PK3", "legacy/legacy_v2.85.pk3"}, {}, &Legacy(), "legacy"},
        {{"baseq3/pak0.pk3"}, {}, &Q3(), ""},
        {{"main/mp_pak0.pk3", "main/pak0.pk3"}, {}, &RTCW(), ""},
        {{"main/pak0.pk3"}, {}, nullptr, ""}, // single-player data only
        {{"etmain/pak1.pk3"}, {}, nullptr, ""},
        {{}, {"etmain"}, nullptr, ""},
    };
    for (const auto& c : cases) {
        // A new folder for each case, so that archives of one row cannot influence the guess for
        // the next.
        TempDir dir;
        for (const std::string& a : c.Archives)
            MakeArchive(dir.File(a));
        for (const std::string& f : c.Folders)
            std::filesystem::create_directories(dir.File(f));
        SCOPED_TRACE(c.Archives.empty() ? std::string("(none)") : c.Archives.front());
        const TGameGuess guess = GuessGame(dir.Path());
        EXPECT_EQ(guess.Profile, c.Profile);
        EXPECT_EQ(guess.Mod, c.Mod);
        // Both functions must agree: a folder is a game folder exactly when an engine can be
        // guessed for it.
        EXPECT_EQ(IsGameFolder(dir.Path()), c.Profile != nullptr);
    }
}

TEST(GameFolder, ModFoldersAreTheOnesHoldingArchives) {
    TempDir dir;
    MakeArchive(dir.File("etmain/pak0.pk3"));
    MakeArchive(dir.File("etpro/etpro-3_2_6.pk3"));
    MakeArchive(dir.File("Jaymod/jaymod-2.2.0.PK3"));
    WriteText(dir.File("nitmod/readme.txt"), "no archive");
    WriteText(dir.File("legacy/legacy.pk3dir/ui/menu.txt"), "a pk3dir only");
    WriteText(dir.File("stray.pk3"), "a file, not a folder");
    // The base folder is left out although it holds an archive, and the names sort without regard
    // to case, so etpro comes before Jaymod.
    EXPECT_EQ(ListModFolders(dir.Path(), ET()), (std::vector<std::string>{"etpro", "Jaymod"}));
    // The folder with nothing but a .pk3dir counts here, as this engine loads those.
    EXPECT_EQ(ListModFolders(dir.Path(), Legacy()), (std::vector<std::string>{"etpro", "Jaymod", "legacy"}));
    // A folder that does not exist gives an empty list, not an error.
    EXPECT_TRUE(ListModFolders(dir.File("missing"), ET()).empty());
}
