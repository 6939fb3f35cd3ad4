// The game file system over synthetic game folders: which copy of a file each engine uses (archive order, the
// mod, loose files, pk3dirs, pictures and models of one name in several formats, case), the shader scripts'
// order, listings, damaged archives, reads and extraction.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <random>

#include "io/FileExists.h"
#include "resources/ZipMaker.h"
#include "resources/uGameFileSystem.h"
#include "support/AllocationFailure.h"
#include "support/TestSupport.h"

using namespace tarvel;

using testsupport::TempDir;
using ziptest::MakeZip;
using ziptest::ReadText;
using ziptest::WriteText;
namespace fs = std::filesystem;

namespace {

const char* kMod = "mymod";

// A game laid out for one engine: pak0 and pak1 both hold textures/wall.tga and scripts/common.shader (pak1's
// win in the base), pak0 holds a picture as PNG and TGA, a model as MD3 and MDC and a JPEG only picture; a
// pk3dir holds textures/dir.tga; loose files hold another wall.tga and a mixed-case name; pak2.pk3 is no ZIP;
// the mod overrides the wall and the common script and adds a script of its own.
class TGame {
  public:
    explicit TGame(const TEngineProfile& profile) : Profile(profile) {
        MakeZip(Base("pak0.pk3"), {{"textures/wall.tga", "pak0 wall"},
                                   {"scripts/common.shader", "pak0 common"},
                                   {"scripts/other.shader", "pak0 other"},
                                   {"textures/pic.tga", "pic tga"},
                                   {"textures/pic.png", "pic png"},
                                   {"textures/only.jpg", "only jpg"},
                                   {"models/box.md3", "box md3"},
                                   {"models/box.mdc", "box mdc"},
                                   {"Models/Mixed.MD3", "mixed"}});
        MakeZip(Base("pak1.pk3"),
                {{"textures/wall.tga", "pak1 wall"}, {"scripts/common.shader", "pak1 common"}});
        if (profile.Id == TEngineProfileId::RTCW) MakeZip(Base("mp_pak0.pk3"), {{"textures/mp.tga", "mp"}});
        WriteText(Base("pak2.pk3"), "this is not a zip archive");
        WriteText(Base("extra.pk3dir/textures/dir.tga"), "pk3dir");
        WriteText(Base("textures/wall.tga"), "loose wall");
        WriteText(Base("textures/Case.tga"), "case");
        MakeZip(Dir.File(std::string(kMod) + "/z_mod.pk3"), {{"textures/wall.tga", "mod wall"},
                                                             {"scripts/common.shader", "mod common"},
                                                             {"scripts/modonly.shader", "mod only"}});
    }

    std::string Base(const std::string& rel) const {
        return Dir.File(std::string(Profile.BaseFolder) + "/" + rel);
    }
    std::string BaseLabel(const std::string& archive) const {
        return std::string(Profile.BaseFolder) + "/" + archive;
    }

    // Mounts with or without the mod; the damaged archive must be the one warning.
    void Mount(TGameFileSystem& gfs, bool withMod) const {
        std::vector<std::string> warnings;
        ASSERT_TRUE(gfs.Mount(Dir.Path(), Profile, withMod ? kMod : "", warnings));
        ASSERT_EQ(warnings.size(), 1u);
        EXPECT_NE(warnings[0].find("pak2.pk3"), std::string::npos) << warnings[0];
    }

    TempDir Dir;
    const TEngineProfile& Profile;
};

std::string Read(const TGameFileSystem& gfs, const TGameFile& file) {
    std::vector<std::uint8_t> bytes;
    std::string error;
    EXPECT_TRUE(gfs.ReadFile(file, bytes, error)) << error;
    return std::string(bytes.begin(), bytes.end());
}

// The content of the copy of path the engine uses; "-" when none.
std::string Content(const TGameFileSystem& gfs, const std::string& path) {
    TGameFile file;
    return gfs.Find(path, file) ? Read(gfs, file) : "-";
}

std::string ImageContent(const TGameFileSystem& gfs, const std::string& name) {
    TGameFile file;
    return gfs.FindImage(name, file) ? Read(gfs, file) : "-";
}

std::string ModelContent(const TGameFileSystem& gfs, const std::string& name) {
    TGameFile file;
    return gfs.FindModel(name, file) ? Read(gfs, file) : "-";
}

} // namespace

TEST(GameFileSystem, EachEngineFindsItsOwnCopy) {
    const struct {
        TEngineProfileId Id;
        const char* WallWithoutMod; // archives above or below loose files
        const char* PicTga;         // "textures/pic.tga" asked for; a PNG and a TGA exist
        const char* PicJpg;         // "textures/pic.jpg" asked for; no JPEG exists
        const char* Box;            // "models/box.md3" asked for; an MDC exists too
        const char* PakDir;         // "textures/dir.tga" from extra.pk3dir
        const char* PakDirAsFolder; // "extra.pk3dir/textures/dir.tga" as a loose file
    } cases[] = {
        {TEngineProfileId::ET, "pak1 wall", "pic tga", "-", "box mdc", "-", "pk3dir"},
        {TEngineProfileId::ETLegacy, "loose wall", "pic png", "pic png", "box md3", "pk3dir", "-"},
        {TEngineProfileId::Quake3, "loose wall", "pic tga", "pic tga", "box md3", "pk3dir", "-"},
        {TEngineProfileId::RTCW, "pak1 wall", "pic tga", "-", "box mdc", "-", "pk3dir"},
    };
    for (const auto& c : cases) {
        const TEngineProfile& profile = EngineProfile(c.Id);
        SCOPED_TRACE(profile.Key);
        const TGame game(profile);
        TGameFileSystem gfs;
        game.Mount(gfs, false);
        EXPECT_EQ(Content(gfs, "textures/wall.tga"), c.WallWithoutMod);
        EXPECT_EQ(Content(gfs, "scripts/common.shader"), "pak1 common");
        EXPECT_EQ(ImageContent(gfs, "textures/pic.tga"), c.PicTga);
        EXPECT_EQ(ImageContent(gfs, "textures/pic.jpg"), c.PicJpg);
        EXPECT_EQ(ImageContent(gfs, "textures/only.tga"), "only jpg"); // every engine falls back to the JPEG
        EXPECT_EQ(ModelContent(gfs, "models/box.md3"), c.Box);
        EXPECT_EQ(Content(gfs, "textures/dir.tga"), c.PakDir);
        EXPECT_EQ(Content(gfs, "extra.pk3dir/textures/dir.tga"), c.PakDirAsFolder);

        // The mod overrides base archives and loose files alike, in every engine.
        game.Mount(gfs, true);
        EXPECT_EQ(Content(gfs, "textures/wall.tga"), "mod wall");
        EXPECT_EQ(Content(gfs, "scripts/common.shader"), "mod common");
        EXPECT_EQ(Content(gfs, "textures/pic.tga"),
                  "pic tga"); // what the mod lacks still comes from the base
    }
}

TEST(GameFileSystem, AllSourcesListEveryCopyTopFirst) {
    for (const TEngineProfile& profile : EngineProfiles()) {
        SCOPED_TRACE(profile.Key);
        const TGame game(profile);
        TGameFileSystem gfs;
        game.Mount(gfs, true);
        std::vector<std::string> labels;
        for (const TGameFile& f : gfs.AllSources("Textures\\Wall.tga"))
            labels.push_back(gfs.SourceLabel(f));
        const std::string mod = std::string(kMod) + "/z_mod.pk3";
        const std::string loose = profile.BaseFolder;
        const bool looseOnTop = profile.LooseFiles == TLoosePlace::AboveArchives;
        // Asked in another case, the loose copy is not the file the engine opens on Linux.
        const std::vector<std::string> expected = {mod, game.BaseLabel("pak1.pk3"),
                                                   game.BaseLabel("pak0.pk3")};
        EXPECT_EQ(labels, expected);
        labels.clear();
        for (const TGameFile& f : gfs.AllSources("textures/wall.tga"))
            labels.push_back(gfs.SourceLabel(f));
        const std::vector<std::string> exact =
            looseOnTop
                ? std::vector<std::string>{mod, loose, game.BaseLabel("pak1.pk3"), game.BaseLabel("pak0.pk3")}
                : std::vector<std::string>{mod, game.BaseLabel("pak1.pk3"), game.BaseLabel("pak0.pk3"),
                                           loose};
        EXPECT_EQ(labels, exact);
    }
}

TEST(GameFileSystem, ArchivesIgnoreCaseLooseFilesDoNot) {
    const TGame game(EngineProfile(TEngineProfileId::ETLegacy));
    TGameFileSystem gfs;
    game.Mount(gfs, false);
    EXPECT_EQ(Content(gfs, "textures/wall.tga"), "loose wall");
    EXPECT_EQ(Content(gfs, "TEXTURES/WALL.TGA"), "pak1 wall"); // the loose file is spelled otherwise
    EXPECT_EQ(Content(gfs, "textures/Case.tga"), "case");
    EXPECT_EQ(Content(gfs, "textures/case.tga"), "-");
    TGameFile file;
    ASSERT_TRUE(gfs.Find("/models/mixed.md3", file));
    EXPECT_EQ(file.Path, "Models/Mixed.MD3"); // as the archive stores it
    // The engine refuses any name with ".." or "::".
    EXPECT_FALSE(gfs.Find("textures/../textures/wall.tga", file));
    EXPECT_FALSE(gfs.Find("textures::wall.tga", file));
}

TEST(GameFileSystem, RTCWLoadsMultiplayerArchivesAboveTheSharedOnes) {
    TempDir dir;
    MakeZip(dir.File("main/pak0.pk3"), {{"textures/wall.tga", "pak0"}});
    MakeZip(dir.File("main/mp_pak0.pk3"), {{"textures/wall.tga", "mp_pak0"}});
    MakeZip(dir.File("main/mp_pakmaps0.pk3"), {{"maps/a.bsp", "map"}});
    MakeZip(dir.File("main/sp_pak1.pk3"), {{"textures/wall.tga", "single player"}});
    TGameFileSystem gfs;
    std::vector<std::string> warnings;
    ASSERT_TRUE(gfs.Mount(dir.Path(), EngineProfile(TEngineProfileId::RTCW), "", warnings));
    EXPECT_TRUE(warnings.empty());
    EXPECT_EQ(Content(gfs, "textures/wall.tga"), "mp_pak0");
    EXPECT_EQ(Content(gfs, "maps/a.bsp"), "map");
    EXPECT_EQ(gfs.AllSources("textures/wall.tga").size(), 2u); // sp_pak1 is never loaded
}

TEST(GameFileSystem, ShaderScriptsInTheOrderTheEngineJoinsThem) {
    for (const TEngineProfile& profile : EngineProfiles()) {
        SCOPED_TRACE(profile.Key);
        const TGame game(profile);
        TGameFileSystem gfs;
        game.Mount(gfs, true);
        // Listed top down (the mod's two, then pak0's other.shader, common.shader once) and read bottom up: a
        // shader defined both in pak0's other.shader and the mod's modonly.shader comes from pak0.
        std::vector<std::string> texts;
        for (const TGameFile& f : gfs.ShaderScripts())
            texts.push_back(Read(gfs, f));
        EXPECT_EQ(texts, (std::vector<std::string>{"pak0 other", "mod only", "mod common"}));
    }
}

TEST(GameFileSystem, ShaderScriptsBeyondTheEnginesLimitAreLeftOut) {
    TempDir dir;
    std::vector<ziptest::TZipEntry> scripts;
    for (int i = 0; i < 4096; ++i)
        scripts.push_back({"scripts/s" + std::to_string(10000 + i) + ".shader", std::to_string(i), true});
    MakeZip(dir.File("etmain/pak0.pk3"), scripts);
    MakeZip(dir.File("etmain/pak1.pk3"), {{"scripts/top.shader", "top"}});
    TGameFileSystem gfs;
    std::vector<std::string> warnings;
    ASSERT_TRUE(gfs.Mount(dir.Path(), EngineProfile(TEngineProfileId::ET), "", warnings));
    const std::vector<TGameFile> read = gfs.ShaderScripts();
    ASSERT_EQ(read.size(), 4096u);
    // Listed top down: pak1's script, then pak0's in stored order; the last one stored in pak0 falls off.
    EXPECT_EQ(read.front().Path, "scripts/s14094.shader");
    EXPECT_EQ(read.back().Path, "scripts/top.shader");
}

TEST(GameFileSystem, ListingMergesEverySourceWithTheWinningCopy) {
    const TGame game(EngineProfile(TEngineProfileId::ETLegacy));
    TGameFileSystem gfs;
    game.Mount(gfs, true);
    // "models/" and "Models/" are one folder; the pk3dir and the archives are no folders of the game.
    std::vector<std::string> top;
    for (const TGameDirEntry& e : gfs.List(""))
        top.push_back(LowerCaseAscii(e.Name) + (e.Folder ? "/" : ""));
    EXPECT_EQ(top, (std::vector<std::string>{"models/", "scripts/", "textures/"}));
    std::map<std::string, std::string> textures;
    for (const TGameDirEntry& e : gfs.List("textures/")) {
        ASSERT_FALSE(e.Folder);
        textures[e.Name] = gfs.SourceLabel(e.File);
    }
    const std::map<std::string, std::string> expected = {
        {"Case.tga", "etmain"},         {"dir.tga", "etmain/extra.pk3dir"}, {"only.jpg", "etmain/pak0.pk3"},
        {"pic.png", "etmain/pak0.pk3"}, {"pic.tga", "etmain/pak0.pk3"},     {"wall.tga", "mymod/z_mod.pk3"},
    };
    EXPECT_EQ(textures, expected);
    EXPECT_TRUE(gfs.List("nothing/here").empty());
    EXPECT_EQ(gfs.List("MODELS").size(), 3u); // box.md3, box.mdc and Mixed.MD3: one folder, any case
}

TEST(GameFileSystem, DamagedArchiveIsSkippedWithAWarning) {
    TempDir dir;
    MakeZip(dir.File("etmain/pak0.pk3"), {{"textures/a.tga", "a"}});
    const auto good = testsupport::ReadBytes(dir.File("etmain/pak0.pk3"));
    // A truncated copy (no central directory) and an empty file sort above pak0.
    testsupport::WriteBytes(
        dir.File("etmain/pak1.pk3"),
        std::vector<std::uint8_t>(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(good.size() / 2)));
    testsupport::WriteBytes(dir.File("etmain/pak2.pk3"), {});
    TGameFileSystem gfs;
    std::vector<std::string> warnings;
    ASSERT_TRUE(gfs.Mount(dir.Path(), EngineProfile(TEngineProfileId::ET), "", warnings));
    ASSERT_EQ(warnings.size(), 2u);
    EXPECT_NE(warnings[0].find("pak1.pk3"), std::string::npos) << warnings[0];
    EXPECT_NE(warnings[1].find("pak2.pk3"), std::string::npos) << warnings[1];
    EXPECT_EQ(Content(gfs, "textures/a.tga"), "a");
    for (const TGameSource& s : gfs.Sources())
        EXPECT_EQ(s.Path.find("pak1"), std::string::npos);
}

TEST(GameFileSystem, MissingFoldersAreToldNotFatalForAMod) {
    TempDir dir;
    TGameFileSystem gfs;
    std::vector<std::string> warnings;
    EXPECT_FALSE(gfs.Mount(dir.Path(), EngineProfile(TEngineProfileId::ET), "", warnings));
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_NE(warnings[0].find("etmain"), std::string::npos);
    EXPECT_FALSE(gfs.Mounted());

    MakeZip(dir.File("etmain/pak0.pk3"), {{"textures/a.tga", "a"}});
    warnings.clear();
    ASSERT_TRUE(gfs.Mount(dir.Path(), EngineProfile(TEngineProfileId::ET), "nomod", warnings));
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_NE(warnings[0].find("nomod"), std::string::npos);
    EXPECT_EQ(Content(gfs, "textures/a.tga"), "a");
    // A mod name is a folder of the game, never a path out of it (each of these names an existing folder).
    MakeZip(dir.File("game/etmain/pak0.pk3"), {{"textures/b.tga", "b"}});
    for (const char* outside : {"../etmain", "..", "."}) {
        SCOPED_TRACE(outside);
        warnings.clear();
        ASSERT_TRUE(gfs.Mount(dir.File("game"), EngineProfile(TEngineProfileId::ET), outside, warnings));
        EXPECT_EQ(warnings.size(), 1u);
        EXPECT_EQ(gfs.Sources().size(), 2u); // etmain's loose files and pak0.pk3
    }
}

TEST(GameFileSystem, ReadsRefuseWhatTheyCannotTrust) {
    TempDir dir;
    const std::string data(4000, 'x');
    MakeZip(dir.File("etmain/pak0.pk3"), {{"big.bin", data, true}, {"small.txt", "small"}});
    TGameFileSystem gfs;
    std::vector<std::string> warnings;
    ASSERT_TRUE(gfs.Mount(dir.Path(), EngineProfile(TEngineProfileId::ET), "", warnings));
    TGameFile big;
    ASSERT_TRUE(gfs.Find("big.bin", big));
    EXPECT_EQ(big.Size, data.size());
    std::vector<std::uint8_t> bytes;
    std::string error;
    EXPECT_FALSE(gfs.ReadFile(big, bytes, error, 100));
    EXPECT_NE(error.find("larger"), std::string::npos) << error;
    EXPECT_TRUE(bytes.empty());

    // A damaged byte in the stored data fails the checksum.
    auto zip = testsupport::ReadBytes(dir.File("etmain/pak0.pk3"));
    const auto at = std::search(zip.begin(), zip.end(), data.begin(), data.begin() + 64);
    ASSERT_NE(at, zip.end());
    *(at + 100) = 'y';
    testsupport::WriteBytes(dir.File("etmain/pak0.pk3"), zip);
    EXPECT_FALSE(gfs.ReadFile(big, bytes, error));
    EXPECT_FALSE(error.empty());
    EXPECT_TRUE(bytes.empty());

    // The archive replaced after mounting: the index no longer describes it.
    MakeZip(dir.File("etmain/pak0.pk3"), {{"other.txt", "other"}});
    TGameFile small;
    ASSERT_TRUE(gfs.Find("small.txt", small));
    EXPECT_FALSE(gfs.ReadFile(small, bytes, error));
    EXPECT_NE(error.find("changed"), std::string::npos) << error;

    TGameFile foreign = small;
    foreign.Source = 99;
    EXPECT_FALSE(gfs.ReadFile(foreign, bytes, error));
}

TEST(GameFileSystem, ExtractWritesTheWinningCopyBelowTheFolder) {
    const TGame game(EngineProfile(TEngineProfileId::ETLegacy));
    TGameFileSystem gfs;
    game.Mount(gfs, true);
    TempDir out;
    std::string written, error;
    TGameFile file;
    ASSERT_TRUE(gfs.Find("textures/wall.tga", file));
    WriteText(out.File("textures/wall.tga"), "old");
    ASSERT_TRUE(gfs.Extract(file, out.Path(), written, error)) << error;
    EXPECT_EQ(written, out.File("textures/wall.tga"));
    EXPECT_EQ(ReadText(written), "mod wall");

    ASSERT_TRUE(gfs.Find("textures/Case.tga", file)); // a loose file
    ASSERT_TRUE(gfs.Extract(file, out.Path(), written, error)) << error;
    EXPECT_EQ(ReadText(out.File("textures/Case.tga")), "case");

    ASSERT_TRUE(gfs.Find("textures/dir.tga", file)); // a file of a pk3dir
    ASSERT_TRUE(gfs.Extract(file, out.Path() + "/sub", written, error)) << error;
    EXPECT_EQ(ReadText(out.File("sub/textures/dir.tga")), "pk3dir");

    // A made-up file that would leave the folder is refused.
    TGameFile hostile = file;
    hostile.Path = "../escaped.tga";
    EXPECT_FALSE(gfs.Extract(hostile, out.File("sub"), written, error));
    EXPECT_FALSE(fs::exists(out.File("escaped.tga")));
}

TEST(GameFileSystem, IndexHoldsNamesNotContents) {
    TempDir dir;
    std::vector<ziptest::TZipEntry> entries;
    for (int i = 0; i < 50; ++i)
        entries.push_back(
            {"textures/t" + std::to_string(i) + ".tga", std::string(20000, char('a' + i % 26)), true});
    MakeZip(dir.File("etmain/pak0.pk3"), entries);
    TGameFileSystem gfs;
    std::vector<std::string> warnings;
    ASSERT_TRUE(gfs.Mount(dir.Path(), EngineProfile(TEngineProfileId::ET), "", warnings));
    EXPECT_EQ(gfs.FileCount(), 50u);
    EXPECT_EQ(gfs.PathCount(), 50u);
    TGameFile file;
    ASSERT_TRUE(gfs.Find("textures/t7.tga", file));
    EXPECT_EQ(file.Size, 20000u);
    EXPECT_EQ(Read(gfs, file), std::string(20000, 'h'));
}

TEST(GameFileSystem, AnArchiveReplacedAfterAReadIsReadAnew) {
    TempDir dir;
    MakeZip(dir.File("etmain/pak0.pk3"), {{"a.txt", "first"}, {"b.txt", "b"}});
    TGameFileSystem gfs;
    std::vector<std::string> warnings;
    ASSERT_TRUE(gfs.Mount(dir.Path(), EngineProfile(TEngineProfileId::ET), "", warnings));
    EXPECT_EQ(Content(gfs, "a.txt"), "first"); // the archive stays open after this read
    MakeZip(dir.File("etmain/pak0.pk3"), {{"a.txt", "FIRST"}, {"b.txt", "B"}});
    EXPECT_EQ(Content(gfs, "a.txt"), "FIRST");
    EXPECT_EQ(Content(gfs, "b.txt"), "B");
    fs::remove(dir.File("etmain/pak0.pk3"));
    TGameFile file;
    ASSERT_TRUE(gfs.Find("a.txt", file)); // the index is as mounted
    std::vector<std::uint8_t> bytes;
    std::string error;
    EXPECT_FALSE(gfs.ReadFile(file, bytes, error));
    EXPECT_NE(error.find("pak0.pk3"), std::string::npos) << error;
}

TEST(GameFileSystem, AClaimedSizeAllocatesOnlyWhatIsRead) {
    TempDir dir;
    const std::string path = dir.File("etmain/pak0.pk3");
    MakeZip(path, {{"claims.txt", std::string(3000, 'c')}});
    // The uncompressed size in the local and the central header says 100 MB.
    auto zip = testsupport::ReadBytes(path);
    const auto patch = [&](const std::vector<std::uint8_t>& signature, std::size_t offset) {
        const auto at = std::search(zip.begin(), zip.end(), signature.begin(), signature.end());
        ASSERT_NE(at, zip.end());
        const std::uint32_t claimed = 100u << 20;
        for (std::size_t k = 0; k < 4; ++k)
            *(at + static_cast<std::ptrdiff_t>(offset + k)) = static_cast<std::uint8_t>(claimed >> (8 * k));
    };
    patch({'P', 'K', 3, 4}, 22);
    patch({'P', 'K', 1, 2}, 24);
    testsupport::WriteBytes(path, zip);

    TGameFileSystem gfs;
    std::vector<std::string> warnings;
    ASSERT_TRUE(gfs.Mount(dir.Path(), EngineProfile(TEngineProfileId::ET), "", warnings));
    TGameFile file;
    ASSERT_TRUE(gfs.Find("claims.txt", file));
    EXPECT_EQ(file.Size, 100u << 20);
    std::vector<std::uint8_t> bytes;
    std::string error;
    testsupport::TAllocationCounter counter;
    EXPECT_FALSE(gfs.ReadFile(file, bytes, error));
    EXPECT_LT(counter.Bytes(), 8u << 20);
    EXPECT_FALSE(error.empty());
    EXPECT_TRUE(bytes.empty());
}

TEST(GameFileSystem, DamagedArchivesNeverCrashAMountOrARead) {
    TempDir dir;
    const std::string path = dir.File("etmain/pak0.pk3");
    MakeZip(path, {{"textures/a.tga", std::string(2000, 'a')},
                   {"scripts/s.shader", "textures/a\n{\n}\n"},
                   {"models/m.md3", std::string(500, 'm'), true},
                   {"Models\\M2.MD3", "m2"}});
    const auto original = testsupport::ReadBytes(path);
    std::mt19937 rng(20261218);
    for (int round = 0; round < 150; ++round) {
        auto bytes = original;
        const int flips = 1 + static_cast<int>(rng() % 8);
        for (int k = 0; k < flips; ++k)
            bytes[rng() % bytes.size()] = static_cast<std::uint8_t>(rng());
        if (round % 5 == 0) bytes.resize(rng() % bytes.size());
        testsupport::WriteBytes(path, bytes);
        TGameFileSystem gfs;
        std::vector<std::string> warnings;
        ASSERT_TRUE(gfs.Mount(dir.Path(), EngineProfile(TEngineProfileId::ETLegacy), "", warnings));
        const auto& sources = gfs.Sources();
        if (std::none_of(sources.begin(), sources.end(),
                         [](const TGameSource& s) { return s.Kind == TGameSourceKind::Archive; })) {
            // Skipped: told by name.
            ASSERT_EQ(warnings.size(), 1u);
            EXPECT_NE(warnings[0].find("pak0.pk3"), std::string::npos);
        }
        for (const char* folder : {"", "textures", "models", "scripts"}) {
            for (const TGameDirEntry& e : gfs.List(folder)) {
                if (e.Folder) continue;
                std::vector<std::uint8_t> content;
                std::string error;
                if (gfs.ReadFile(e.File, content, error)) {
                    EXPECT_EQ(content.size(), e.File.Size);
                } else {
                    EXPECT_FALSE(error.empty());
                }
                std::string written;
                gfs.Extract(e.File, dir.File("out"), written, error);
            }
        }
        TGameFile file;
        gfs.FindImage("textures/a.jpg", file);
        gfs.ShaderScripts();
    }
    // Nothing was written outside the extraction folder.
    for (const auto& e : fs::directory_iterator(dir.Path()))
        EXPECT_TRUE(e.path().filename() == "etmain" || e.path().filename() == "out") << e.path();
}
