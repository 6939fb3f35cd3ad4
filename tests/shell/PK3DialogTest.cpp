// The PK3 browser dialog: tree shapes per mode, the map-archive choice, closing with Cancel when there is
// nothing to show, clicks, and the extraction sequences.
#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <zip.h>

#include "shell/ScriptedDialogs.h"
#include "shell/PK3Browser.h"
#include "support/TestSupport.h"

using namespace tarvel;

namespace fs = std::filesystem;

namespace {

// Writes a ZIP archive whose entries hold their own names.
void MakeArchive(const std::string& path, const std::vector<std::string>& names) {
    fs::create_directories(fs::path(path).parent_path());
    int err = 0;
    zip_t* z = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &err);
    ASSERT_NE(z, nullptr);
    for (const std::string& n : names) {
        zip_source_t* src = zip_source_buffer(z, n.data(), n.size(), 0);
        ASSERT_GE(zip_file_add(z, n.c_str(), src, ZIP_FL_ENC_RAW), 0) << n;
    }
    ASSERT_EQ(zip_close(z), 0);
}

// The tree as text: one line per node, indented by depth, "+" for an expanded node.
std::vector<std::string> Shape(const QTreeWidget* tree) {
    std::vector<std::string> out;
    std::function<void(const QTreeWidgetItem*, int)> walk = [&](const QTreeWidgetItem* item, int depth) {
        out.push_back(std::string(static_cast<std::size_t>(depth) * 2, ' ') +
                      (item->isExpanded() ? "+" : "") + item->text(0).toStdString());
        for (int i = 0; i < item->childCount(); ++i)
            walk(item->child(i), depth + 1);
    };
    for (int i = 0; i < tree->topLevelItemCount(); ++i)
        walk(tree->topLevelItem(i), 0);
    return out;
}

QTreeWidgetItem* FindNode(QTreeWidget* tree, const QString& text) {
    const auto items = tree->findItems(text, Qt::MatchExactly | Qt::MatchRecursive);
    return items.isEmpty() ? nullptr : items.first();
}

void Click(QTreeWidget* tree, QTreeWidgetItem* item) {
    tree->setCurrentItem(item);
    emit tree->itemClicked(item, 0);
}

class PK3Dialog : public ::testing::Test {
  protected:
    testsupport::TempDir Tmp;
    TScriptedDialogs Dialogs;
    TdlgPK3 Dlg{Dialogs};
    std::string Game;

    void SetUp() override {
        Game = Tmp.Path() + "/game/";
        Dlg.GameDir = Game;
        Dlg.TempDir = Tmp.Path() + "/tmp/";
        fs::create_directories(Dlg.TempDir + "tmpmap");
    }
};

} // namespace

TEST_F(PK3Dialog, GameModelTreeHasOneFolderNodePerRunOfEntries) {
    MakeArchive(Game + "etmain/pak0.pk3",
                {"root.md3", "models/a/one.md3", "models/a/two.MD3", "models/b/x.md3", "models/b/readme.txt",
                 "models/a/three.md3", "models/b/y.skin"});
    Dlg.Prepare(TdlgPK3::pmGameMD3);
    EXPECT_TRUE(Dlg.HasEntries);
    EXPECT_EQ(Dlg.windowTitle().toStdString(), "Select an MD3-model from the game (pak0.PK3)");
    EXPECT_EQ(Shape(Dlg.tvPK3), (std::vector<std::string>{"+pak0.pk3", "  root.md3", "  models/a/",
                                                          "    one.md3", "    two.MD3", "  models/b/",
                                                          "    x.md3", "  models/a/", "    three.md3"}));
    EXPECT_FALSE(Dlg.Zip.Active());

    Dlg.Prepare(TdlgPK3::pmGameSkin);
    EXPECT_EQ(Dlg.windowTitle().toStdString(), "Select a skin from the game (pak0.PK3)");
    EXPECT_EQ(Shape(Dlg.tvPK3), (std::vector<std::string>{"+pak0.pk3", "  models/b/", "    y.skin"}));
}

// pak1.pk3 loads above pak0.pk3: its copy of one.md3 is the one listed, in the folder node pak0's files made,
// and the source line names the copy it hides. A file only one archive has names that archive alone.
TEST_F(PK3Dialog, TheGameTreeMergesTheArchivesAndNamesTheCopyAFileHides) {
    MakeArchive(Game + "etmain/pak0.pk3", {"models/a/one.md3", "models/a/two.md3"});
    MakeArchive(Game + "etmain/pak1.pk3", {"models/a/one.md3", "models/a/three.md3"});
    Dlg.Prepare(TdlgPK3::pmGameMD3);
    EXPECT_EQ(Shape(Dlg.tvPK3), (std::vector<std::string>{"+etmain", "  models/a/", "    two.md3",
                                                          "    one.md3", "    three.md3"}));
    const struct {
        const char* File;
        const char* Source;
    } cases[] = {
        {"one.md3", "etmain/pak1.pk3, over etmain/pak0.pk3"},
        {"two.md3", "etmain/pak0.pk3"},
        {"three.md3", "etmain/pak1.pk3"},
    };
    for (const auto& c : cases) {
        Click(Dlg.tvPK3, FindNode(Dlg.tvPK3, QString::fromLatin1(c.File)));
        EXPECT_EQ(Dlg.lSource->text().toStdString(), c.Source) << c.File;
        EXPECT_EQ(Dlg.SelectedEntryPath(), std::string("models/a/") + c.File);
    }
    Click(Dlg.tvPK3, FindNode(Dlg.tvPK3, "models/a/")); // a folder has no source
    EXPECT_EQ(Dlg.lSource->text().toStdString(), "");

    // With ET: Legacy's mod folder beside it, the root names both folders.
    MakeArchive(Game + "legacy/legacy_v2.pk3", {"models/b/four.md3"});
    Dlg.Prepare(TdlgPK3::pmGameMD3);
    ASSERT_EQ(Dlg.tvPK3->topLevelItemCount(), 1);
    EXPECT_EQ(Dlg.tvPK3->topLevelItem(0)->text(0).toStdString(), "etmain + legacy");
    Click(Dlg.tvPK3, FindNode(Dlg.tvPK3, "four.md3"));
    EXPECT_EQ(Dlg.lSource->text().toStdString(), "legacy/legacy_v2.pk3");
}

TEST_F(PK3Dialog, ClicksSetTheArchiveFolderOnlyForFiles) {
    MakeArchive(Game + "etmain/pak0.pk3", {"root.md3", "models/a/one.md3", "models/b/two.md3"});
    Dlg.Prepare(TdlgPK3::pmGameMD3);
    Click(Dlg.tvPK3, FindNode(Dlg.tvPK3, "one.md3"));
    EXPECT_EQ(Dlg.ArchiveFolder, "models/a/");
    EXPECT_EQ(Dlg.SelectedEntryPath(), "models/a/one.md3");
    QTreeWidgetItem* folder = FindNode(Dlg.tvPK3, "models/b/");
    Click(Dlg.tvPK3, folder);
    EXPECT_EQ(Dlg.ArchiveFolder, "models/a/");
    EXPECT_EQ(Dlg.SelectedEntryPath(), "");
    EXPECT_TRUE(folder->isExpanded());                 // selecting a node expands it
    Click(Dlg.tvPK3, FindNode(Dlg.tvPK3, "root.md3")); // a root entry has no folder node: no choice
    EXPECT_EQ(Dlg.ArchiveFolder, "models/a/");
    EXPECT_EQ(Dlg.SelectedEntryPath(), "");
    Click(Dlg.tvPK3, Dlg.tvPK3->topLevelItem(0));
    EXPECT_EQ(Dlg.SelectedEntryPath(), "");
}

TEST_F(PK3Dialog, DoubleClickOnAFileClosesWithOK) {
    MakeArchive(Game + "etmain/pak0.pk3", {"models/mdm/body.mdm", "animations/human/body.mdx"});
    QTimer::singleShot(0, &Dlg, [this] {
        QTreeWidgetItem* leaf = FindNode(Dlg.tvPK3, "body.mdm");
        Dlg.tvPK3->setCurrentItem(leaf);
        emit Dlg.tvPK3->itemDoubleClicked(leaf, 0);
    });
    EXPECT_EQ(Dlg.Execute(TdlgPK3::pmGameMDM), QDialog::Accepted);
    EXPECT_EQ(Dlg.windowTitle().toStdString(), "Select an MDM-model from the game (pak0.PK3)");
    EXPECT_EQ(Dlg.ArchiveFolder, "models/mdm/");
    EXPECT_EQ(Dlg.SelectedEntryPath(), "models/mdm/body.mdm");

    QTimer::singleShot(0, &Dlg, [this] { Dlg.CancelBtn->click(); });
    EXPECT_EQ(Dlg.Execute(TdlgPK3::pmGameMDX), QDialog::Rejected);
    EXPECT_EQ(Shape(Dlg.tvPK3),
              (std::vector<std::string>{"+pak0.pk3", "  animations/human/", "    body.mdx"}));
    EXPECT_EQ(Dlg.ArchiveFolder, ""); // cleared on every show
}

TEST_F(PK3Dialog, NothingToShowClosesWithCancel) {
    MakeArchive(Game + "etmain/pak0.pk3", {"models/a/one.md3"});
    EXPECT_EQ(Dlg.Execute(TdlgPK3::pmGameSkin), QDialog::Rejected);
    EXPECT_FALSE(Dlg.HasEntries);
    EXPECT_EQ(Dlg.Execute(TdlgPK3::pmNone), QDialog::Rejected);
    EXPECT_EQ(Dlg.tvPK3->topLevelItemCount(), 0);
    EXPECT_EQ(Dlg.windowTitle().toStdString(), "Select a file..");

    // Shown anyway, it presses Cancel as soon as it appears.
    Dlg.Prepare(TdlgPK3::pmGameSkin);
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, &Dlg, [this] { Dlg.done(42); });
    guard.start(5000);
    EXPECT_EQ(Dlg.exec(), QDialog::Rejected);
}

TEST_F(PK3Dialog, MapModeListsTheChosenArchive) {
    const std::string map = Tmp.Path() + "/maps/MyMap.pk3";
    MakeArchive(map, {"scripts/mymap.shader", "models/mapobjects/thing.md3"});
    fs::create_directories(Game + "etmain");
    Dialogs.ChooseFile(map);
    Dlg.MapArchivePath = "stale";
    Dlg.Prepare(TdlgPK3::pmMapMD3);
    ASSERT_EQ(Dialogs.CallsOf(TScriptedDialogs::TKind::Open).size(), 1u);
    const auto call = Dialogs.CallsOf(TScriptedDialogs::TKind::Open)[0];
    EXPECT_EQ(call.Title, "Select a map.pk3");
    EXPECT_EQ(call.Filter, "Map  (.PK3)|*.PK3;*.ZIP");
    EXPECT_EQ(Dlg.OpenDialogPK3.InitialDir, Game + "etmain/");
    EXPECT_EQ(Dlg.windowTitle().toStdString(), "Select a .PK3");
    EXPECT_EQ(Dlg.MapArchivePath, map);
    EXPECT_EQ(Shape(Dlg.tvPK3),
              (std::vector<std::string>{"+MyMap.pk3", "  models/mapobjects/", "    thing.md3"}));

    // Cancelling the archive choice: nothing listed, the path cleared.
    Dialogs.CancelFile();
    EXPECT_EQ(Dlg.Execute(TdlgPK3::pmMapMD3), QDialog::Rejected);
    EXPECT_FALSE(Dlg.HasEntries);
    EXPECT_EQ(Dlg.MapArchivePath, "");
    EXPECT_EQ(Dlg.tvPK3->topLevelItemCount(), 0);
}

TEST_F(PK3Dialog, MissingOrBrokenArchiveRaisesAndClosesIt) {
    EXPECT_THROW(Dlg.Execute(TdlgPK3::pmGameMD3), EArchiveError);
    EXPECT_FALSE(Dlg.Zip.Active());
    fs::create_directories(Game + "etmain");
    testsupport::WriteBytes(Game + "etmain/pak0.pk3", std::vector<std::uint8_t>(100, 7));
    EXPECT_THROW(Dlg.Prepare(TdlgPK3::pmGameMD3), EArchiveError);
    EXPECT_FALSE(Dlg.Zip.Active());
}

TEST_F(PK3Dialog, ExtractsGameAndMapEntries) {
    MakeArchive(Game + "etmain/pak0.pk3", {"models/a/one.md3"});
    EXPECT_TRUE(Dlg.ExtractGameEntry("models/a/one.md3"));
    EXPECT_TRUE(fs::exists(Dlg.TempDir + "models/a/one.md3"));
    EXPECT_FALSE(Dlg.ExtractGameEntry("models/a/none.md3"));
    // A file an earlier extraction left in the work folder is never taken for the entry: a failed extraction
    // says so (also when the case differs), and an entry path out of the work folder touches nothing.
    for (const char* stale : {"models/a/none.md3", "models/a/NONE.MD3"}) {
        fs::create_directories(fs::path(Dlg.TempDir + stale).parent_path());
        testsupport::WriteBytes(Dlg.TempDir + stale, {1, 2, 3});
        EXPECT_FALSE(Dlg.ExtractGameEntry("models/a/none.md3")) << stale;
        EXPECT_FALSE(fs::exists(Dlg.TempDir + stale)) << stale;
    }
    testsupport::WriteBytes(Tmp.Path() + "/outside.md3", {1});
    EXPECT_FALSE(Dlg.ExtractGameEntry("../outside.md3"));
    EXPECT_TRUE(fs::exists(Tmp.Path() + "/outside.md3"));

    const std::string map = Tmp.Path() + "/maps/m.pk3";
    MakeArchive(map,
                {"scripts/m.shader", "scripts/other.shader", "models/m/thing.md3", "models/m/skin.skin"});
    Dialogs.ChooseFile(map);
    Dlg.Prepare(TdlgPK3::pmMapMD3);
    EXPECT_TRUE(Dlg.ExtractMapEntry("models/m/thing.md3"));
    EXPECT_TRUE(fs::exists(Dlg.TempDir + "tmpmap/models/m/thing.md3"));
    testsupport::WriteBytes(Dlg.TempDir + "tmpmap/models/m/gone.md3", {1});
    EXPECT_FALSE(Dlg.ExtractMapEntry("models/m/gone.md3"));
    EXPECT_TRUE(fs::exists(Dlg.TempDir + "tmpmap/scripts/m.shader"));
    EXPECT_TRUE(fs::exists(Dlg.TempDir + "tmpmap/scripts/other.shader"));
    EXPECT_FALSE(fs::exists(Dlg.TempDir + "tmpmap/models/m/skin.skin"));
}

TEST_F(PK3Dialog, ListsTheDemoGameArchive) {
#ifdef TARVEL_DEMO_GAME_DIR
    Dlg.GameDir = TARVEL_DEMO_GAME_DIR;
#else
    GTEST_SKIP() << "demo game folder unknown";
#endif
    Dlg.Prepare(TdlgPK3::pmGameMD3);
    // The game's two archives merged: the map archive (loaded first) and pak0.pk3; the root names the folder.
    EXPECT_EQ(Shape(Dlg.tvPK3),
              (std::vector<std::string>{
                  "+etmain", "  models/weapons/grenade_launcher/", "    grenade_launcher.md3",
                  "  models/editorcamera/", "    camera.md3", "  models/fx/portal/", "    portals.md3",
                  "  models/generic/", "    sphericalCone64.md3", "  models/weapons2/bazooka/",
                  "    bazooka_3rd.md3", "  models/weapons2/mp34/", "    v_mp34.md3"}));
    Click(Dlg.tvPK3, FindNode(Dlg.tvPK3, "grenade_launcher.md3"));
    EXPECT_EQ(Dlg.lSource->text().toStdString(), "etmain/demo_map.pk3");
    Dlg.Prepare(TdlgPK3::pmGameSkin);
    EXPECT_EQ(Dlg.tvPK3->topLevelItem(0)->childCount(), 2);
}
