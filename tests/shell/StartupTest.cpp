// Start-up, settings file, game folder, lock check and closing of the main window; the real program's exit
// codes.
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QMenu>
#include <QImage>
#include <QPushButton>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <csignal>
#include <filesystem>
#include <fcntl.h>
#include <fstream>
#include <optional>
#include <string>
#include <spawn.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "ShellTestSupport.h"
#include "resources/uGameFileSystem.h"
#include "shell/IniFile.h"

using namespace tarvel;

using namespace shelltest;
namespace fs = std::filesystem;
using TKind = TScriptedDialogs::TKind;

extern char** environ;

namespace {

const std::string NotInstalled =
    "This application is not installed correctly.\nCopy the .exe and the subdirectory "
    "\"textures\" into its own directory";
const std::string InUse = "The game-files are already in use by another application.\nThis tool will halt..";

// key=value lines of a settings file, in file order, with "[section]" lines as they come.
std::vector<std::string> SettingsLines(const std::string& path) {
    std::vector<std::string> out;
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line))
        if (!line.empty()) out.push_back(line);
    return out;
}

std::vector<QAction*> BooleanItems(TForm1& f) {
    return {Find<QAction>(f, "actionSettingsConfirmchanges"), Find<QAction>(f, "actionSettingsCleanup"),
            Find<QAction>(f, "actionViewAlphaPreview"),       Find<QAction>(f, "actionViewShowSkeleton"),
            Find<QAction>(f, "actionViewShowTags"),           Find<QAction>(f, "actionViewLighting"),
            Find<QAction>(f, "actionViewShowSkyBox")};
}

} // namespace

TEST(Startup, MissingTexturesShowsTheMessageAndHaltsAfterTheRemainingSteps) {
    TWindow w(false);
    TForm1& f = w.Create();
    const auto messages = w.Dialogs.CallsOf(TKind::ShowMessage);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].Text, NotInstalled);
    EXPECT_EQ(f.HaltCode(), 1);
    // The steps after the check still ran: the work folders exist.
    EXPECT_TRUE(fs::is_directory(w.Dir.File("tmp/tmpmap")));
}

TEST(Startup, WithoutSettingsFileEverythingStartsAtItsDefaultThenAsksForTheGameFolderAndShowsHelp) {
    TWindow w;
    TForm1& f = w.Create();
    EXPECT_EQ(f.HaltCode(), 0);
    EXPECT_EQ(f.windowTitle().toStdString(), "Tarvel v1.2.0");
    for (QAction* a : BooleanItems(f))
        EXPECT_TRUE(a->isChecked()) << a->text().toStdString();
    for (QCheckBox* c : {Find<QCheckBox>(f, "cbConfirmChanges"), Find<QCheckBox>(f, "cbCleanup"),
                         Find<QCheckBox>(f, "cbAlphaPreview"), Find<QCheckBox>(f, "cbShowSkeleton"),
                         Find<QCheckBox>(f, "cbShowTags"), Find<QCheckBox>(f, "cbLightingEnabled")})
        EXPECT_TRUE(c->isChecked()) << c->text().toStdString();
    EXPECT_EQ(f.Look().Gamma, 1.0f);
    EXPECT_TRUE(Find<QAction>(f, "GammaItems[0]")->isChecked());
    EXPECT_EQ(f.Look().SkyColorTop, 13339492u);
    EXPECT_EQ(f.Look().SkyColorBottom, 15780518u);
    EXPECT_FALSE(Find<QMenu>(f, "menuSkyColors")->isEnabled()); // the sky box is on
    EXPECT_TRUE(f.Folders().GameDir.empty());
    EXPECT_EQ(f.Document().Kind, mkNone);
    EXPECT_EQ(f.Document().Source, msNone);
    EXPECT_TRUE(fs::is_directory(w.Dir.File("tmp/tmpmap")));
    EXPECT_FALSE(Find<QAction>(f, "actionModelClear")->isEnabled());
    EXPECT_FALSE(Find<QAction>(f, "actionModelMD3Scale")->isEnabled());
    EXPECT_TRUE(Find<QAction>(f, "actionFileLoad")->isEnabled());

    w.Dialogs.ChooseFolder(""); // the question is cancelled
    f.FirstShow();
    const auto folders = w.Dialogs.CallsOf(TKind::Folder);
    ASSERT_EQ(folders.size(), 1u);
    EXPECT_EQ(folders[0].Title, "Select path to \"Wolfenstein - Enemy Territory\"");
    EXPECT_EQ(VisiblePages(f), std::vector<std::string>{"Help"});
    EXPECT_EQ(CurrentPage(f), "Help");
    EXPECT_FALSE(f.AnimationControls()->TimerRunning());
    EXPECT_FALSE(Find<QAction>(f, "actionFileLoadfrompk3")->isEnabled());
    EXPECT_TRUE(w.Dialogs.Unexpected.empty());
}

TEST(Startup, TheWorkFolderIsEmptiedAtEveryStart) {
    TWindow w;
    fs::create_directories(w.Dir.File("tmp/models/old"));
    WriteText(w.Dir.File("tmp/models/old/a.md3"), "x");
    WriteText(w.Dir.File("tmp/stale.txt"), "x");
    w.Create();
    EXPECT_FALSE(fs::exists(w.Dir.File("tmp/stale.txt")));
    EXPECT_FALSE(fs::exists(w.Dir.File("tmp/models")));
    EXPECT_TRUE(fs::is_directory(w.Dir.File("tmp/tmpmap")));
}

// A program that cannot keep its files beside it (an installed program finds its textures in its data folder;
// a portable copy may sit in a folder it cannot write) keeps the settings file in the user's configuration
// folder and the work folder in the user's cache folder, and finds them there at the next start.
TEST(Startup, WithoutAWritableProgramFolderSettingsAndWorkFilesGoToTheUserFolders) {
    struct TCase {
        const char* Name;
        bool TexturesBeside;
        std::optional<bool> Writable;
    };
    for (const TCase& c :
         {TCase{"installed layout", false, std::nullopt}, TCase{"read-only program folder", true, false}}) {
        SCOPED_TRACE(c.Name);
        testsupport::TempDir root;
        const std::string bin = root.File("bin") + "/";
        const std::string data = root.File("share/tarvel") + "/";
        const std::string config = root.File("config/tarvel") + "/";
        const std::string cache = root.File("cache/tarvel") + "/";
        fs::create_directories(c.TexturesBeside ? bin + "textures/BG" : data + "textures/BG");
        fs::create_directories(bin);
        for (int start = 1; start <= 2; ++start) {
            TWindow w(false);
            w.Options.ExeDir = bin;
            w.Options.InstalledDataDir = bin + "../share/tarvel";
            w.Options.UserConfigDir = config;
            w.Options.UserCacheDir = cache;
            w.Options.ProgramFolderWritable = c.Writable;
            TForm1& f = w.Create();
            EXPECT_EQ(f.HaltCode(), 0);
            EXPECT_TRUE(w.Dialogs.CallsOf(TKind::ShowMessage).empty());
            EXPECT_FALSE(f.Folders().FilesBesideProgram);
            EXPECT_EQ(f.Folders().DataDir, c.TexturesBeside ? bin : data);
            EXPECT_EQ(f.Folders().SettingsFile, config + "tarvel.ini");
            EXPECT_EQ(f.Folders().TempDir, cache + "tmp/");
            EXPECT_TRUE(fs::is_directory(cache + "tmp/tmpmap"));
            const std::vector<std::string> searched(f.Objects().GLContext.Textures.SearchFolders);
            EXPECT_EQ(searched, (std::vector<std::string>{f.Folders().DataDir + "textures/BG/",
                                                          f.Folders().DataDir + "textures/",
                                                          f.Folders().DataDir, cache + "tmp/"}));
            QCheckBox* tags = Find<QCheckBox>(f, "cbShowTags");
            if (start == 1) {
                EXPECT_FALSE(fs::exists(config)); // made when the settings are first written
                EXPECT_TRUE(tags->isChecked());
                tags->click();
            } else {
                EXPECT_FALSE(tags->isChecked()); // read back from the configuration folder
            }
            f.close();
            EXPECT_TRUE(fs::exists(config + "tarvel.ini"));
            EXPECT_FALSE(fs::exists(cache + "tmp")); // "Clean-up" removes the work folder at the end
            EXPECT_FALSE(fs::exists(bin + "tarvel.ini"));
            EXPECT_FALSE(fs::exists(bin + "tmp"));
        }
    }

    // Textures neither beside the program nor in the data folder: the program is not installed correctly.
    testsupport::TempDir root;
    fs::create_directories(root.File("bin"));
    fs::create_directories(root.File("share/tarvel"));
    TWindow w(false);
    w.Options.ExeDir = root.File("bin") + "/";
    w.Options.InstalledDataDir = root.File("share/tarvel");
    w.Options.UserConfigDir = root.File("config");
    w.Options.UserCacheDir = root.File("cache");
    TForm1& f = w.Create();
    const auto messages = w.Dialogs.CallsOf(TKind::ShowMessage);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].Text, NotInstalled);
    EXPECT_EQ(f.HaltCode(), 1);
}

TEST(Startup, ASecondTarvelRunningAtTheSameTimeWorksInAFolderOfItsOwn) {
    testsupport::TempDir program;
    fs::create_directories(program.File("textures/BG"));
    const std::string exeDir = program.Path() + "/";
    auto start = [&](TWindow& w) -> TForm1& {
        w.Options.ExeDir = exeDir;
        return w.Create();
    };
    auto second = std::make_unique<TWindow>(false);
    {
        TWindow first(false);
        TForm1& a = start(first);
        EXPECT_EQ(a.Folders().TempDir, exeDir + "tmp/");
        WriteText(exeDir + "tmp/extracted.md3", "x");

        TForm1& b = start(*second);
        EXPECT_EQ(b.Folders().TempDir, exeDir + "tmp-2/");
        EXPECT_TRUE(fs::is_directory(exeDir + "tmp-2/tmpmap"));
        EXPECT_TRUE(fs::exists(exeDir + "tmp/extracted.md3")); // the first one's files stay
        b.close();
        EXPECT_TRUE(fs::exists(exeDir + "tmp/extracted.md3"));
        EXPECT_FALSE(fs::exists(exeDir + "tmp-2"));
        a.close();
    }
    second.reset();
    // Once the others have ended, the first folder is free again.
    TWindow third(false);
    EXPECT_EQ(start(third).Folders().TempDir, exeDir + "tmp/");
}

// A portable copy whose folder has become read-only keeps the settings it had beside it.
TEST(Startup, AReadOnlyCopyReadsTheSettingsBesideItUntilItHasItsOwn) {
    testsupport::TempDir root;
    const std::string bin = root.File("bin") + "/";
    const std::string config = root.File("config") + "/";
    fs::create_directories(bin + "textures/BG");
    WriteText(bin + "tarvel.ini", "[View]\nShowTags=0\n");
    for (int start = 1; start <= 2; ++start) {
        TWindow w(false);
        w.Options.ExeDir = bin;
        w.Options.UserConfigDir = config;
        w.Options.UserCacheDir = root.File("cache");
        w.Options.ProgramFolderWritable = false;
        TForm1& f = w.Create();
        EXPECT_EQ(f.Folders().SettingsFile, config + "tarvel.ini");
        QCheckBox* tags = Find<QCheckBox>(f, "cbShowTags");
        EXPECT_EQ(tags->isChecked(), start == 2) << start;
        if (start == 1) tags->click(); // now the user's own file decides
        f.close();
        EXPECT_EQ(ReadText(bin + "tarvel.ini"), "[View]\nShowTags=0\n"); // never written
    }
}

TEST(Settings, AreReadInFileOrderAndWrittenBackInTheirOrderWithTheShaderListRenumbered) {
    TWindow w;
    const std::string game = MakeGameFolder(w.Dir.Path());
    w.WriteSettings("[Game]\nGameDir=" + game +
                    "\n[Settings]\nConfirmChanges=0\nCleanup=1\n"
                    "[ShaderList]\nzeta=/shaders/a.shader\nShaderList0=\nfoo=/shaders/b.shader\nbar=\n"
                    "[Texturing]\nGamma=2.7\n"
                    "[View]\nAlphaTexturePreview=0\nShowSkeleton=1\nShowTags=0\nLighting=1\n"
                    "[SkyBox]\nEnabled=0\nColorTop=255\nColorBottom=65280\n"
                    "[Extra]\nKeep=me\n");
    TForm1& f = w.Create();
    EXPECT_EQ(f.Folders().GameDir, game);
    EXPECT_EQ(Find<QLineEdit>(f, "leGamePath")->text().toStdString(), game);
    EXPECT_FALSE(Find<QAction>(f, "actionSettingsConfirmchanges")->isChecked());
    EXPECT_FALSE(Find<QCheckBox>(f, "cbConfirmChanges")->isChecked());
    EXPECT_FALSE(Find<QAction>(f, "actionViewAlphaPreview")->isChecked());
    EXPECT_FALSE(Find<QCheckBox>(f, "cbAlphaPreview")->isChecked());
    EXPECT_FALSE(Find<QAction>(f, "actionViewShowTags")->isChecked());
    EXPECT_FALSE(Find<QCheckBox>(f, "cbShowTags")->isChecked());
    EXPECT_FALSE(Find<QAction>(f, "actionViewShowSkyBox")->isChecked());
    EXPECT_TRUE(Find<QMenu>(f, "menuSkyColors")->isEnabled());
    EXPECT_EQ(f.Look().SkyColorTop, 255u);
    EXPECT_EQ(f.Look().SkyColorBottom, 65280u);
    EXPECT_FLOAT_EQ(f.Look().Gamma, 2.7f);
    // No radio item has the value 2.7: the check mark stays where it was.
    EXPECT_TRUE(Find<QAction>(f, "GammaItems[0]")->isChecked());
    EXPECT_EQ(Lines(Find<QComboBox>(f, "cbShaderList")),
              (std::vector<std::string>{"/shaders/a.shader", "/shaders/b.shader"}));

    // A known game folder: no question, the model pages (none yet but View).
    f.FirstShow();
    EXPECT_TRUE(w.Dialogs.CallsOf(TKind::Folder).empty());
    EXPECT_EQ(VisiblePages(f), std::vector<std::string>{"View"});
    EXPECT_TRUE(f.AnimationControls()->TimerRunning()); // "Play" on the View page

    f.SaveSettings();
    EXPECT_EQ(SettingsLines(w.SettingsPath()), (std::vector<std::string>{"[Game]",
                                                                         "GameDir=" + game,
                                                                         "[Settings]",
                                                                         "ConfirmChanges=0",
                                                                         "Cleanup=1",
                                                                         "[Texturing]",
                                                                         "Gamma=2.7",
                                                                         "[View]",
                                                                         "AlphaTexturePreview=0",
                                                                         "ShowSkeleton=1",
                                                                         "ShowTags=0",
                                                                         "Lighting=1",
                                                                         "[SkyBox]",
                                                                         "Enabled=0",
                                                                         "ColorTop=255",
                                                                         "ColorBottom=65280",
                                                                         "[Extra]",
                                                                         "Keep=me",
                                                                         "[ShaderList]",
                                                                         "ShaderList0=/shaders/a.shader",
                                                                         "ShaderList1=/shaders/b.shader"}));
}

TEST(Settings, AGammaOfTheMenuTicksItsItemAndAMissingGameFolderIsDropped) {
    TWindow w;
    w.WriteSettings("[Game]\nGameDir=" + w.Dir.File("gone") + "/\n[Texturing]\nGamma=3.5\n");
    TForm1& f = w.Create();
    EXPECT_TRUE(Find<QAction>(f, "GammaItems[5]")->isChecked());
    EXPECT_FALSE(Find<QAction>(f, "GammaItems[0]")->isChecked());
    EXPECT_TRUE(f.Folders().GameDir.empty());
    // Asked again at the first showing.
    w.Dialogs.ChooseFolder("");
    f.FirstShow();
    EXPECT_EQ(w.Dialogs.CallsOf(TKind::Folder).size(), 1u);
}

TEST(Settings, MenuItemsAndCheckBoxesMirrorEachOther) {
    TWindow w;
    TForm1& f = w.Create();
    Find<QCheckBox>(f, "cbConfirmChanges")->click(); // the box gives its state to the item
    EXPECT_FALSE(Find<QAction>(f, "actionSettingsConfirmchanges")->isChecked());
    Find<QAction>(f, "actionSettingsConfirmchanges")->trigger(); // the item inverts, the box copies
    EXPECT_TRUE(Find<QAction>(f, "actionSettingsConfirmchanges")->isChecked());
    EXPECT_TRUE(Find<QCheckBox>(f, "cbConfirmChanges")->isChecked());
    Find<QAction>(f, "actionSettingsCleanup")->trigger();
    EXPECT_FALSE(Find<QCheckBox>(f, "cbCleanup")->isChecked());
    Find<QCheckBox>(f, "cbLightingEnabled")->click();
    EXPECT_FALSE(Find<QAction>(f, "actionViewLighting")->isChecked());
    Find<QCheckBox>(f, "cbAlphaPreview")->click();
    EXPECT_FALSE(Find<QAction>(f, "actionViewAlphaPreview")->isChecked());
    // "Show Skeleton": only the menu item is linked.
    Find<QAction>(f, "actionViewShowSkeleton")->trigger();
    EXPECT_FALSE(Find<QCheckBox>(f, "cbShowSkeleton")->isChecked());
    Find<QCheckBox>(f, "cbShowSkeleton")->click();
    EXPECT_TRUE(Find<QCheckBox>(f, "cbShowSkeleton")->isChecked());
    EXPECT_FALSE(Find<QAction>(f, "actionViewShowSkeleton")->isChecked());
    // "Show SkyBox" off: the sky colours can be chosen.
    Find<QAction>(f, "actionViewShowSkyBox")->trigger();
    EXPECT_TRUE(Find<QMenu>(f, "menuSkyColors")->isEnabled());
}

TEST(Settings, GammaSkyColoursAndTheColourToolAreKept) {
    TWindow w;
    TForm1& f = w.Create();
    // Every item, in its shortest form; the item already ticked still answers.
    const char* const shown[] = {"1", "1.5", "2", "2.5", "3", "3.5", "4", "4.5", "5"};
    for (int i : {0, 0, 1, 2, 3, 4, 5, 6, 7, 8, 2, 3}) {
        const std::string name = "GammaItems[" + std::to_string(i) + "]";
        f.SetStatus("");
        Find<QAction>(f, name.c_str())->trigger();
        EXPECT_EQ(f.Look().Gamma, 1.0f + 0.5f * static_cast<float>(i));
        EXPECT_TRUE(Find<QAction>(f, name.c_str())->isChecked());
        EXPECT_EQ(f.StatusText().toStdString(), std::string("Software Gamma set to: ") + shown[i]);
    }

    w.Dialogs.ChooseColorValue(100u | (139u << 8) | (203u << 16));
    Find<QAction>(f, "actionToolsColorConvert")->trigger();
    EXPECT_EQ(Find<QAction>(f, "actionToolsColorConvert")->text().toStdString(), "0.392 0.545 0.796");
    w.Dialogs.ChooseColorValue(0xFFFFFFu);
    Find<QAction>(f, "actionToolsColorConvert")->trigger();
    EXPECT_EQ(Find<QAction>(f, "actionToolsColorConvert")->text().toStdString(), "1.000 1.000 1.000");
    w.Dialogs.CancelColor();
    Find<QAction>(f, "actionToolsColorConvert")->trigger();
    EXPECT_EQ(f.Look().ColorConvertColor, 0xFFFFFFu);

    w.Dialogs.ChooseColorValue(0x123456u);
    Find<QAction>(f, "actionSkyColorTop")->trigger();
    w.Dialogs.CancelColor();
    Find<QAction>(f, "actionSkyColorBottom")->trigger();
    EXPECT_EQ(f.Look().SkyColorTop, 0x123456u);
    EXPECT_EQ(f.Look().SkyColorBottom, 15780518u);

    f.SaveSettings();
    const TIniFile ini(w.SettingsPath());
    EXPECT_EQ(ini.ReadString("Texturing", "Gamma", ""), "2.5");
    EXPECT_EQ(ini.ReadInteger("SkyBox", "ColorTop", 0), 0x123456);
}

// A chosen engine and "base only" are read into the View page's lists and written back; guessed choices
// leave no keys.
TEST(Settings, TheGameEngineAndModChoicesAreReadIntoTheListsAndWrittenBack) {
    TWindow w;
    const std::string game = MakeGameFolder(w.Dir.Path());
    MakeArchive(game + "legacy/legacy_v2.pk3", {{"scripts/legacy.shader", "textures/legacy/a\n{\n}\n"}});
    w.WriteSettings("[Game]\nGameDir=" + game + "\nEngine=etlegacy\nMod=\n");
    TForm1& f = w.Create();
    f.FirstShow();
    QComboBox* engine = Find<QComboBox>(f, "cbGameEngine");
    QComboBox* mod = Find<QComboBox>(f, "cbGameMod");
    EXPECT_EQ(engine->currentData().toString().toStdString(), "etlegacy");
    EXPECT_EQ(engine->currentText().toStdString(), "ET: Legacy");
    EXPECT_EQ(Lines(mod), (std::vector<std::string>{"Mod: guessed", "Mod: none (base only)", "Mod: legacy"}));
    EXPECT_EQ(mod->currentIndex(), 1);
    ASSERT_NE(f.Objects().Resources.Game, nullptr);
    for (const TGameSource& s : f.Objects().Resources.Game->Sources())
        EXPECT_EQ(s.Folder, "etmain") << s.Path; // base only: the mod's archive is not read

    f.SaveSettings();
    {
        const TIniFile ini(w.SettingsPath());
        EXPECT_EQ(ini.ReadString("Game", "Engine", "(none)"), "etlegacy");
        EXPECT_TRUE(ini.ValueExists("Game", "Mod"));
        EXPECT_EQ(ini.ReadString("Game", "Mod", "(none)"), "");
    }

    // A mod chosen by name is kept by name.
    Choose(mod, 2);
    f.SaveSettings();
    EXPECT_EQ(TIniFile(w.SettingsPath()).ReadString("Game", "Mod", "(none)"), "legacy");

    // Both guessed again: no keys at all.
    Choose(engine, 0);
    Choose(mod, 0);
    EXPECT_EQ(engine->currentIndex(), 0);
    EXPECT_EQ(mod->currentIndex(), 0);
    f.SaveSettings();
    const TIniFile ini(w.SettingsPath());
    EXPECT_FALSE(ini.ValueExists("Game", "Engine"));
    EXPECT_FALSE(ini.ValueExists("Game", "Mod"));
    EXPECT_EQ(ini.ReadString("Game", "GameDir", ""), game);
    EXPECT_TRUE(w.Dialogs.Unexpected.empty());
}

TEST(GameFolder, TheChoiceIsCutAtEtmainAndCheckedForTheArchive) {
    TWindow w;
    const std::string game = MakeGameFolder(w.Dir.Path(), "Game");
    fs::create_directories(w.Dir.File("NoGame"));
    fs::create_directories(w.Dir.File("Half/etmain")); // no pak0.pk3
    TForm1& f = w.Create();

    struct TCase {
        std::string Chosen;
        std::string Expected;
    };
    const TCase cases[] = {
        {w.Dir.File("NoGame"), ""},       // no etmain: nothing changes, nothing is shown
        {w.Dir.File("Half/etmain"), ""},  // etmain without the archive
        {"", ""},                         // cancelled
        {game + "etmain", game},          // cut just before "etmain"
        {w.Dir.File("Game"), game},       // the game folder itself, slash appended
        {game + "etmain/models/x", game}, // cut at the first occurrence
    };
    for (const TCase& c : cases) {
        // The path box, emptied here, shows the folder the command took.
        Find<QLineEdit>(f, "leGamePath")->clear();
        w.Dialogs.ChooseFolder(c.Chosen);
        Find<QAction>(f, "actionSettingsGamedir")->trigger();
        EXPECT_EQ(f.Folders().GameDir, c.Expected) << c.Chosen;
        EXPECT_EQ(Find<QLineEdit>(f, "leGamePath")->text().toStdString(), c.Expected) << c.Chosen;
    }
    EXPECT_TRUE(w.Dialogs.CallsOf(TKind::ShowMessage).empty());
    EXPECT_TRUE(w.Dialogs.CallsOf(TKind::Message).empty());
    // The "Select..." button runs the same command.
    w.Dialogs.ChooseFolder(game);
    Find<QLineEdit>(f, "leGamePath")->clear();
    Find<QPushButton>(f, "bSelectGamePath")->click();
    EXPECT_EQ(f.Folders().GameDir, game);
}

// A Quake 3 folder chosen from inside its base folder is taken with the engine guessed; with ET chosen first
// it is no game of that engine and is refused.
TEST(GameFolder, AQuake3FolderIsAcceptedWhenGuessedAndRefusedUnderET) {
    TWindow w;
    const std::string game = w.Dir.File("Quake3") + "/";
    MakeArchive(game + "baseq3/pak0.pk3", {{"scripts/q3.shader", "textures/q3/a\n{\n}\n"}});
    fs::create_directories(game + "baseq3/models");
    TForm1& f = w.Create();
    QComboBox* engine = Find<QComboBox>(f, "cbGameEngine");
    const int et = engine->findData(QStringLiteral("et"));
    ASSERT_GT(et, 0);

    Choose(engine, et);
    w.Dialogs.ChooseFolder(game + "baseq3/models");
    Find<QAction>(f, "actionSettingsGamedir")->trigger();
    EXPECT_TRUE(f.Folders().GameDir.empty());
    EXPECT_TRUE(Find<QLineEdit>(f, "leGamePath")->text().isEmpty());
    EXPECT_EQ(f.Objects().Resources.Game, nullptr);

    Choose(engine, 0);
    w.Dialogs.ChooseFolder(game + "baseq3/models");
    Find<QAction>(f, "actionSettingsGamedir")->trigger();
    EXPECT_EQ(f.Folders().GameDir, game);
    EXPECT_EQ(Find<QLineEdit>(f, "leGamePath")->text().toStdString(), game);
    ASSERT_NE(f.Objects().Resources.Game, nullptr);
    ASSERT_NE(f.Objects().Resources.Game->Profile(), nullptr);
    EXPECT_EQ(std::string(f.Objects().Resources.Game->Profile()->Key), "q3");
    EXPECT_EQ(f.Objects().Resources.Indexes.ShaderFileCount, 1);
    EXPECT_EQ(engine->currentIndex(), 0); // still guessed
    EXPECT_TRUE(w.Dialogs.CallsOf(TKind::ShowMessage).empty());
    EXPECT_TRUE(w.Dialogs.Unexpected.empty());
}

TEST(LockCheck, AnArchiveLockedByAnotherProgramHaltsTheStart) {
    TWindow w;
    const std::string game = MakeGameFolder(w.Dir.Path());
    w.WriteSettings("[Game]\nGameDir=" + game + "\n");
    const int fd = ::open((game + "etmain/pak0.pk3").c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::flock(fd, LOCK_EX | LOCK_NB), 0);
    TForm1& f = w.Create();
    ::close(fd);
    const auto messages = w.Dialogs.CallsOf(TKind::ShowMessage);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].Text, InUse);
    EXPECT_EQ(f.HaltCode(), 1);
    // The remaining steps are skipped.
    EXPECT_FALSE(fs::exists(w.Dir.File("tmp")));
}

TEST(LockCheck, AReadOnlyGameInstallIsNotInUse) {
    TWindow w;
    const std::string game = MakeGameFolder(w.Dir.Path());
    fs::permissions(game + "etmain/pak0.pk3",
                    fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    fs::permissions(game + "etmain", fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                                         fs::perms::group_exec | fs::perms::others_read |
                                         fs::perms::others_exec);
    w.WriteSettings("[Game]\nGameDir=" + game + "\n");
    TForm1& f = w.Create();
    fs::permissions(game + "etmain", fs::perms::owner_all);
    EXPECT_EQ(f.HaltCode(), 0);
    EXPECT_EQ(f.Folders().GameDir, game);
    EXPECT_TRUE(w.Dialogs.CallsOf(TKind::ShowMessage).empty());
}

TEST(Closing, SavesTheSettingsAndCleansUpOnlyWhenAsked) {
    for (const bool cleanup : {true, false}) {
        TWindow w;
        TForm1& f = w.Create();
        if (!cleanup) Find<QCheckBox>(f, "cbCleanup")->click();
        WriteText(w.Dir.File("tmp/extracted.md3"), "x");
        f.close();
        EXPECT_TRUE(fs::exists(w.SettingsPath())) << cleanup;
        EXPECT_EQ(fs::exists(w.Dir.File("tmp")), !cleanup) << cleanup;
        EXPECT_EQ(fs::exists(w.Dir.File("tmp/extracted.md3")), !cleanup) << cleanup;
        const TIniFile ini(w.SettingsPath());
        EXPECT_EQ(ini.ReadBool("Settings", "Cleanup", !cleanup), cleanup);
        if (cleanup) {
            EXPECT_EQ(f.StatusText().toStdString(), "Cleaning-up... Please wait");
        }
    }
}

// ---------------------------------------------------------------------------------------------------------------
// The real program: a copy of the tarvel binary in a folder of its own, ended by SIGTERM as a user closes it.

namespace {

class TProgram {
  public:
    explicit TProgram(const std::string& exeDir) : Exe_(exeDir + "/tarvel") {
        fs::copy_file(std::string(TARVEL_BIN_DIR) + "/tarvel", Exe_, fs::copy_options::overwrite_existing);
        fs::permissions(Exe_, fs::perms::owner_all);
    }
    // An installed program, run where it is.
    struct TInstalled {};
    TProgram(const std::string& exe, TInstalled) : Exe_(exe) {}

    // args: the command line after the program's name; env: NAME=value settings over the test's environment.
    void Start(const std::vector<std::string>& args = {}, const std::vector<std::string>& extraEnv = {}) {
        std::vector<std::string> argStrings{Exe_};
        argStrings.insert(argStrings.end(), args.begin(), args.end());
        std::vector<char*> argv;
        for (std::string& a : argStrings)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        std::vector<std::string> env;
        for (char** e = environ; *e; ++e)
            env.emplace_back(*e);
        for (const std::string& v : extraEnv) {
            const std::string name = v.substr(0, v.find('=') + 1);
            std::erase_if(env, [&](const std::string& e) { return e.rfind(name, 0) == 0; });
            env.push_back(v);
        }
#if defined(__SANITIZE_ADDRESS__)
        // The program draws its view through Mesa's llvmpipe, whose generated code allocates a few bytes that
        // it never frees, with a stack no suppression can name. The program's own code is leak-checked by the
        // in-process window tests; here only its exit codes and files are checked.
        std::erase_if(env, [](const std::string& v) { return v.rfind("ASAN_OPTIONS=", 0) == 0; });
        const char* asan = std::getenv("ASAN_OPTIONS");
        env.push_back(std::string("ASAN_OPTIONS=") + (asan ? std::string(asan) + ":" : "") +
                      "detect_leaks=0");
#endif
        std::vector<char*> envp;
        for (std::string& v : env)
            envp.push_back(v.data());
        envp.push_back(nullptr);
        ASSERT_EQ(::posix_spawn(&Pid_, Exe_.c_str(), nullptr, nullptr, argv.data(), envp.data()), 0);
    }

    // Waits until the program has installed its handler for SIGTERM (then ending it is a normal close).
    bool WaitUntilReady() {
        for (int i = 0; i < 300; ++i) {
            std::ifstream status("/proc/" + std::to_string(Pid_) + "/status");
            std::string line;
            while (std::getline(status, line)) {
                if (line.rfind("SigCgt:", 0) == 0) {
                    const unsigned long long mask = std::stoull(line.substr(7), nullptr, 16);
                    if (mask & (1ull << (SIGTERM - 1))) return true;
                }
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return false;
    }

    // SIGTERM, then the exit code; -1 when the program did not end by itself.
    int Stop(int settleMs = 800) {
        std::this_thread::sleep_for(
            std::chrono::milliseconds(settleMs)); // let it reach its window or message
        ::kill(Pid_, SIGTERM);
        for (int i = 0; i < 600; ++i) {
            int status = 0;
            if (::waitpid(Pid_, &status, WNOHANG) == Pid_)
                return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        ::kill(Pid_, SIGKILL);
        ::waitpid(Pid_, nullptr, 0);
        return -1;
    }

  private:
    std::string Exe_;
    pid_t Pid_ = -1;
};

int RunProgram(const std::string& exeDir) {
    TProgram p(exeDir);
    p.Start();
    EXPECT_TRUE(p.WaitUntilReady());
    return p.Stop();
}

} // namespace

TEST(Program, EndsWithExitCode1WhenNotInstalledCorrectly) {
    testsupport::TempDir dir;
    EXPECT_EQ(RunProgram(dir.Path()), 1);
    EXPECT_FALSE(fs::exists(dir.File("tarvel.ini")));
}

TEST(Program, StartsAndClosesNormallyWithItsSettingsFileBesideIt) {
    testsupport::TempDir dir;
    fs::create_directories(dir.File("textures/BG"));
    EXPECT_EQ(RunProgram(dir.Path()), 0);
    // The settings file is named after the program and lies beside it.
    const TIniFile ini(dir.File("tarvel.ini"));
    EXPECT_TRUE(ini.ValueExists("Game", "GameDir"));
    EXPECT_EQ(ini.ReadString("SkyBox", "ColorTop", ""), "13339492");
}

TEST(Program, EndsWithExitCode1WhileTheGameArchiveIsLocked) {
    testsupport::TempDir dir;
    fs::create_directories(dir.File("textures/BG"));
    const std::string game = MakeGameFolder(dir.Path());
    WriteText(dir.File("tarvel.ini"), "[Game]\nGameDir=" + game + "\n");
    const int fd = ::open((game + "etmain/pak0.pk3").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::flock(fd, LOCK_EX | LOCK_NB), 0);
    EXPECT_EQ(RunProgram(dir.Path()), 1);
    ::close(fd);
}

// ---------------------------------------------------------------------------------------------------------------
// The command line's information options, and the program installed into a prefix of its own.

namespace {

// A shell command's standard output and exit code.
std::pair<std::string, int> Capture(const std::string& command) {
    std::string out;
    const int code = testsupport::RunCommand(command, &out);
    return {out, code};
}

// An X server of the test's own (Xvfb), so that screenshots show only the program under test.
class TOwnDisplay {
  public:
    TOwnDisplay() {
        int fds[2];
        if (::pipe(fds) != 0) return;
        const std::string fd = std::to_string(fds[1]);
        std::vector<std::string> args{"Xvfb", "-displayfd",  fd,          "-screen",
                                      "0",    "1024x768x24", "-nolisten", "tcp"};
        std::vector<char*> argv;
        for (std::string& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addclose(&actions, fds[0]);
        if (::posix_spawnp(&Pid_, "Xvfb", &actions, nullptr, argv.data(), environ) != 0) Pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
        ::close(fds[1]);
        std::string number;
        char c;
        while (Pid_ > 0 && ::read(fds[0], &c, 1) == 1 && c != '\n')
            number += c;
        ::close(fds[0]);
        if (!number.empty()) Name = ":" + number;
    }
    ~TOwnDisplay() {
        if (Pid_ > 0) {
            ::kill(Pid_, SIGTERM);
            ::waitpid(Pid_, nullptr, 0);
        }
    }
    TOwnDisplay(const TOwnDisplay&) = delete;
    TOwnDisplay& operator=(const TOwnDisplay&) = delete;

    // The whole screen; a null image when it could not be taken.
    QImage Screenshot(const std::string& file) const {
        if (std::system(("DISPLAY=" + Name + " import -window root " + testsupport::ShellQuoted(file) +
                         " 2>/dev/null")
                            .c_str()) != 0)
            return {};
        return QImage(QString::fromStdString(file)).convertToFormat(QImage::Format_RGB32);
    }

    std::string Name;

  private:
    pid_t Pid_ = -1;
};

int DifferentPixels(const QImage& a, const QImage& b) {
    if (a.isNull() || b.isNull() || a.size() != b.size()) return -1;
    int n = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            if (a.pixel(x, y) != b.pixel(x, y)) ++n;
    return n;
}

} // namespace

TEST(Program, HelpAndVersionAnswerWithoutAWindowSystemAndUnknownOptionsAreRefused) {
    const std::string exe = testsupport::ShellQuoted(std::string(TARVEL_BIN_DIR) + "/tarvel");
    const std::string noDisplay = "env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM ";
    const auto [help, helpCode] = Capture(noDisplay + exe + " --help");
    EXPECT_EQ(helpCode, 0);
    EXPECT_EQ(help.rfind("Usage: tarvel [OPTION]... [FILE]...\n", 0), 0u) << help;
    EXPECT_NE(help.find("tarvel body.mdm anim.mdx"), std::string::npos);
    const auto [version, versionCode] = Capture(noDisplay + exe + " --version");
    EXPECT_EQ(versionCode, 0);
    EXPECT_EQ(version, "tarvel " TARVEL_VERSION "\n");
    const auto [unknown, unknownCode] = Capture(exe + " --frobnicate 2>&1");
    EXPECT_EQ(unknownCode, 2);
    EXPECT_NE(unknown.find("unknown option '--frobnicate'"), std::string::npos) << unknown;
}

// The installed program: "cmake --install" into a prefix of its own, started from there on an X server of its
// own with a player model on its command line; its settings go to the user's configuration folder.
TEST(Program, InstalledIntoAPrefixItStartsOpensTheModelItIsGivenAndKeepsItsSettingsInTheConfigFolder) {
    testsupport::TempDir root;
    const std::string prefix = root.File("prefix");
    const std::string manifest = std::string(TARVEL_BUILD_DIR) + "/install_manifest.txt";
    const std::string manifestBefore = fs::exists(manifest) ? ReadText(manifest) : "";
    const auto [installLog, installCode] =
        // The one component, so that the build's own install_manifest.txt (what "uninstall" removes) is left
        // alone: this install writes install_manifest_Unspecified.txt.
        Capture(testsupport::ShellQuoted(TARVEL_CMAKE) + " --install " +
                testsupport::ShellQuoted(TARVEL_BUILD_DIR) + " --component Unspecified --prefix " +
                testsupport::ShellQuoted(prefix) + " 2>&1");
    ASSERT_EQ(installCode, 0) << installLog;
    EXPECT_EQ(fs::exists(manifest) ? ReadText(manifest) : "", manifestBefore);
    for (const char* file :
         {"bin/tarvel", "bin/tarvel-cli", "share/tarvel/textures/BG/skyFront.tga", "share/tarvel/LICENSE",
          "share/tarvel/demo/LICENSES.md", "share/tarvel/tests/fixtures/LICENSES.md",
          "share/tarvel/demo/etmain/pak0.pk3", "share/tarvel/demo/players/demo_body.mdm",
          "share/applications/tarvel.desktop", "share/mime/packages/tarvel.xml",
          "share/icons/hicolor/scalable/apps/tarvel.svg", "share/icons/hicolor/48x48/apps/tarvel.png"})
        EXPECT_TRUE(fs::is_regular_file(prefix + "/" + file)) << file;
    EXPECT_FALSE(fs::exists(prefix + "/share/tarvel/textures/tarvel.ini"));

    TOwnDisplay display;
    ASSERT_FALSE(display.Name.empty()) << "Xvfb did not start";
    const std::string config = root.File("config");
    const std::string game = prefix + "/share/tarvel/demo/";
    fs::create_directories(config + "/tarvel");
    WriteText(config + "/tarvel/tarvel.ini", "[Game]\nGameDir=" + game + "\n");
    const std::vector<std::string> env{"DISPLAY=" + display.Name, "QT_QPA_PLATFORM=xcb",
                                       "XDG_CONFIG_HOME=" + config, "XDG_CACHE_HOME=" + root.File("cache"),
                                       "XDG_DATA_HOME=" + root.File("data")};
    const std::string shot = root.File("shot.png");
    using Clock = std::chrono::steady_clock;

    // Without a file: the window as it rests, once two screenshots in a row agree.
    QImage resting;
    {
        TProgram p(prefix + "/bin/tarvel", TProgram::TInstalled{});
        p.Start({}, env);
        ASSERT_TRUE(p.WaitUntilReady());
        const auto until = Clock::now() + std::chrono::seconds(30);
        QImage last;
        std::this_thread::sleep_for(std::chrono::milliseconds(1500));
        while (Clock::now() < until) {
            const QImage now = display.Screenshot(shot);
            if (!now.isNull() && DifferentPixels(now, last) == 0) {
                resting = now;
                break;
            }
            last = now;
            std::this_thread::sleep_for(std::chrono::milliseconds(500));
        }
        EXPECT_EQ(p.Stop(0), 0);
    }
    ASSERT_FALSE(resting.isNull()) << "the window did not come to rest";

    // With the demo player on the command line: the view shows it, walking. Only a model animating in the
    // view changes the picture from one moment to the next (an error box or an empty view stands still), and
    // the picture differs from the resting window. The window's first painting changes the picture as well,
    // so the model must be seen moving in several pairs of screenshots in a row.
    int inARow = 0;
    {
        TProgram p(prefix + "/bin/tarvel", TProgram::TInstalled{});
        p.Start({game + "players/demo_body.mdm", game + "players/demo.mdx"}, env);
        ASSERT_TRUE(p.WaitUntilReady());
        const auto until = Clock::now() + std::chrono::seconds(30);
        QImage before = display.Screenshot(shot);
        while (Clock::now() < until && inARow < 4) {
            std::this_thread::sleep_for(std::chrono::milliseconds(250));
            const QImage after = display.Screenshot(shot);
            const bool moving = DifferentPixels(before, after) >= 200;
            const bool changed = DifferentPixels(after, resting) >= 2000;
            inARow = moving && changed ? inARow + 1 : 0;
            before = after;
        }
        EXPECT_EQ(p.Stop(0), 0);
    }
    EXPECT_EQ(inARow, 4) << "no model animates in the view";

    // The settings file stays in the configuration folder; nothing is written beside the installed program.
    const TIniFile ini(config + "/tarvel/tarvel.ini");
    EXPECT_EQ(ini.ReadString("Game", "GameDir", ""), game);
    EXPECT_EQ(ini.ReadString("SkyBox", "ColorTop", ""), "13339492");
    EXPECT_FALSE(fs::exists(prefix + "/bin/tarvel.ini"));
    EXPECT_FALSE(fs::exists(prefix + "/bin/tmp"));
    EXPECT_TRUE(fs::is_directory(root.File("cache/tarvel")));
}
