// Tools › "Check Model": the report of the model held, its lines and summary, "Check Again" after the model
// changed, a finding's surface shown on the Surfaces page, the engine and game paths the check is given.
#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <filesystem>

#include "ShellTestSupport.h"
#include "resources/uGameFileSystem.h"
#include "shell/CheckDialog.h"
#include "shell/commands/CheckCommands.h"
#include "support/MD3TestModels.h"

using namespace tarvel;
using namespace shelltest;

namespace {

namespace fs = std::filesystem;

const std::string ETName = EngineProfile(TEngineProfileId::ET).DisplayName;

// Two small surfaces; with big, the second one has 1100 vertices (ET draws at most 1000 of a surface).
std::string SaveModel(const std::string& path, bool big) {
    TMD3 m = md3test::MakeModel(1, 1, 2);
    if (big) {
        m.Header.Surfaces[1] = md3test::MakeModel(1, 0, 1, 1100).Header.Surfaces[0];
        NameToArray("big", m.Header.Surfaces[1].Name);
        // Bounds that hold the vertices: the surface is the only fault.
        m.Header.Frames[0].BoundsMax = {20, 1, 1};
        m.Header.Frames[0].Radius = 20;
    }
    fs::create_directories(fs::path(path).parent_path());
    EXPECT_TRUE(m.SaveToFile(path));
    return path;
}

TdlgCheck& Report(TForm1& f) {
    return *Find<TdlgCheck>(f, "dlgCheck");
}

struct TLine {
    std::string Severity, Rule, Where;
};

std::vector<TLine> ReportLines(const TdlgCheck& report) {
    std::vector<TLine> lines;
    for (int i = 0; i < report.tvFindings->topLevelItemCount(); ++i) {
        const QTreeWidgetItem* item = report.tvFindings->topLevelItem(i);
        lines.push_back({item->text(TdlgCheck::ColSeverity).toStdString(),
                         item->text(TdlgCheck::ColRule).toStdString(),
                         item->text(TdlgCheck::ColWhere).toStdString()});
    }
    return lines;
}

int LineOfRule(const TdlgCheck& report, const std::string& rule) {
    const std::vector<TLine> lines = ReportLines(report);
    for (std::size_t i = 0; i < lines.size(); ++i)
        if (lines[i].Rule == rule) return static_cast<int>(i);
    return -1;
}

} // namespace

TEST(CheckModel, ReportsTheFindingsAndChoosingOneShowsItsSurface) {
    TWindow w;
    TForm1& f = w.Create();
    QAction* check = Find<QAction>(f, "actionToolsCheckModel");
    w.LoadMD3(SaveModel(w.Dir.File("big.md3"), true));
    ASSERT_TRUE(check->isEnabled());
    check->trigger();

    TdlgCheck& report = Report(f);
    EXPECT_TRUE(report.isVisible());
    EXPECT_FALSE(report.isModal());
    const int line = LineOfRule(report, "md3.surface-vertices");
    ASSERT_GE(line, 0);
    EXPECT_EQ(ReportLines(report)[static_cast<std::size_t>(line)].Severity, "error");
    EXPECT_EQ(ReportLines(report)[static_cast<std::size_t>(line)].Where, "surface \"big\"");
    EXPECT_EQ(report.lSummary->text().toStdString().rfind("big.md3: 1 error, ", 0), 0u)
        << report.lSummary->text().toStdString();
    EXPECT_NE(report.lSummary->text().toStdString().find("(" + ETName + ")"), std::string::npos);

    // The line chosen shows its surface on the Surfaces page.
    QComboBox* surfaces = Find<QComboBox>(f, "cbNamesSurfaces");
    ASSERT_EQ(surfaces->currentIndex(), 0);
    ASSERT_NE(CurrentPage(f), "Surfaces");
    report.tvFindings->setCurrentItem(report.tvFindings->topLevelItem(line));
    EXPECT_EQ(CurrentPage(f), "Surfaces");
    EXPECT_EQ(surfaces->currentIndex(), 1);
    EXPECT_EQ(Find<QLineEdit>(f, "leNumVerts")->text().toStdString(), "1100");
    // Below the list, its message in full.
    EXPECT_NE(report.lMessage->text().toStdString().find("has 1100 vertices"), std::string::npos)
        << report.lMessage->text().toStdString();

    // Once the model is another, the finding names no surface of it: the page stays as it is.
    w.LoadMD3(SaveModel(w.Dir.File("clean.md3"), false));
    Choose(surfaces, 0);
    report.tvFindings->clearSelection();
    report.tvFindings->setCurrentItem(report.tvFindings->topLevelItem(line));
    EXPECT_EQ(surfaces->currentIndex(), 0);
    EXPECT_TRUE(w.Dialogs.CallsOf(TScriptedDialogs::TKind::Error).empty());
}

TEST(CheckModel, ACleanModelHasNoProblemsAndCheckAgainChecksTheModelHeldNow) {
    TWindow w;
    TForm1& f = w.Create();
    QAction* check = Find<QAction>(f, "actionToolsCheckModel");
    // No model held: nothing to check.
    check->trigger();
    EXPECT_FALSE(Report(f).isVisible());

    w.LoadMD3(SaveModel(w.Dir.File("clean.md3"), false));
    check->trigger();
    TdlgCheck& report = Report(f);
    const std::string clean = "No problems found (" + ETName + ")";
    ASSERT_EQ(report.tvFindings->topLevelItemCount(), 1);
    EXPECT_EQ(report.tvFindings->topLevelItem(0)->text(0).toStdString(), clean);
    EXPECT_EQ(clean, "No problems found (Wolfenstein: Enemy Territory 2.60b)");
    EXPECT_EQ(report.lSummary->text().toStdString(), "clean.md3: " + clean);
    // Choosing the line shows nothing and says nothing.
    report.tvFindings->setCurrentItem(report.tvFindings->topLevelItem(0));

    // The model replaced with the report open: "Check Again" checks the one held now.
    w.LoadMD3(SaveModel(w.Dir.File("big.md3"), true));
    EXPECT_EQ(report.tvFindings->topLevelItemCount(), 1);
    Find<QPushButton>(report, "bCheckAgain")->click();
    EXPECT_GE(LineOfRule(report, "md3.surface-vertices"), 0);

    // Cleared: nothing is held any more.
    Find<QAction>(f, "actionModelClear")->trigger();
    Find<QPushButton>(report, "bCheckAgain")->click();
    EXPECT_EQ(report.tvFindings->topLevelItemCount(), 0);
    EXPECT_EQ(report.lSummary->text().toStdString(), "No model is held");

    Find<QPushButton>(report, "bClose")->click();
    EXPECT_FALSE(report.isVisible());
    EXPECT_TRUE(w.Dialogs.CallsOf(TScriptedDialogs::TKind::Error).empty());
}

// A Quake 3 folder with the engine guessed: the model is checked as Quake 3 reads it, under its path inside
// the base folder (a path of 64 characters is too long for the engine's names).
TEST(CheckModel, TheGameFolderGivesTheEngineAndTheModelsPath) {
    TWindow w;
    const std::string game = w.Dir.File("Quake3") + "/";
    MakeArchive(game + "baseq3/pak0.pk3", {{"scripts/q3.shader", "textures/q3/a\n{\n}\n"}});
    const std::string gamePath = "models/mapobjects/" + std::string(42, 'n') + ".md3";
    ASSERT_EQ(gamePath.size(), 64u);
    const std::string model = SaveModel(game + "baseq3/" + gamePath, false);
    TForm1& f = w.Create();
    w.Dialogs.ChooseFolder(game);
    Find<QAction>(f, "actionSettingsGamedir")->trigger();
    ASSERT_EQ(f.Folders().GameDir, game);

    w.LoadMD3(model);
    Find<QAction>(f, "actionToolsCheckModel")->trigger();
    TdlgCheck& report = Report(f);
    EXPECT_NE(report.lSummary->text().toStdString().find(EngineProfile(TEngineProfileId::Quake3).DisplayName),
              std::string::npos);
    bool named = false;
    for (const TFinding& finding : report.Findings())
        named = named || (finding.Rule == "model.name-length" &&
                          finding.Message.find("\"" + gamePath + "\"") != std::string::npos);
    EXPECT_TRUE(named);
}

TEST(CheckModel, AFilesGamePathIsItsPathBelowTheGamesFolders) {
    testsupport::TempDir dir;
    const std::string game = MakeGameFolder(dir.Path());
    MakeArchive(game + "mymod/zz.pk3", {{"models/a.md3", "x"}});
    TGameFileSystem files;
    std::vector<std::string> warnings;
    ASSERT_TRUE(files.Mount(game, EngineProfile(TEngineProfileId::ET), "mymod", warnings));
    struct TCase {
        std::string File;
        const TGameFileSystem* Game;
        std::string Expected;
    };
    const TCase cases[] = {
        {game + "etmain/models/x/a.md3", &files, "models/x/a.md3"},
        {game + "mymod/models/b.md3", &files, "models/b.md3"},
        {game + "etmain/../etmain/models/c.md3", &files, "models/c.md3"},
        {game + "etmainx/models/d.md3", &files, "d.md3"}, // beside the base folder, not in it
        {dir.Path() + "/elsewhere/e.md3", &files, "e.md3"},
        {game + "etmain/models/f.md3", nullptr, "f.md3"}, // no game folder
    };
    for (const TCase& c : cases)
        EXPECT_EQ(GamePathOfFile(c.File, game, c.Game), c.Expected) << c.File;
}
