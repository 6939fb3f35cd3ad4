// Files given to the program: on its command line (opened once the window is shown) and dropped onto the
// window or its view.
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QUrl>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "ShellTestSupport.h"
#include "render/uGLView.h"

using namespace tarvel;
using namespace shelltest;
namespace fs = std::filesystem;
using TKind = TScriptedDialogs::TKind;

namespace {

#ifdef TARVEL_DEMO_GAME_DIR
const std::string DemoMesh = TARVEL_DEMO_GAME_DIR "players/demo_body.mdm";
const std::string DemoAnimation = TARVEL_DEMO_GAME_DIR "players/demo.mdx";
#endif

void ProcessEvents() {
    for (int i = 0; i < 5; ++i)
        QApplication::processEvents();
}

// Drags the files' URLs over a window (a widget or the view's QWindow) and drops them; true when the window
// took the drag and the drop.
bool DropUrls(QObject* target, const QList<QUrl>& urls) {
    QMimeData data;
    data.setUrls(urls);
    QDragEnterEvent enter(QPoint(20, 20), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &enter);
    if (!enter.isAccepted()) return false;
    QDropEvent drop(QPointF(20, 20), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &drop);
    ProcessEvents();
    return drop.isAccepted();
}

} // namespace

#ifdef TARVEL_DEMO_GAME_DIR
TEST(OpenFiles, TheCommandLinesFilesOpenOnceTheWindowIsShownAMeshBeforeItsAnimation) {
    struct TCase {
        std::vector<std::string> Files;
        TModelKind Kind;
        const char* Status;
        int AnimationNames;
    };
    for (const TCase& c : {TCase{{testsupport::Fixture("md3/camera.md3")}, mkMD3, "MD3 loaded", 0},
                           TCase{{DemoAnimation, DemoMesh}, mkMDM, "MDX loaded", 3}}) {
        SCOPED_TRACE(c.Files.front());
        // No settings yet: the first showing asks for the game folder (cancelled) and would show the help;
        // the model given is shown instead.
        TShownWindow s("", {}, c.Files);
        TForm1& f = *s.F;
        TShownWindow::Wait([&] { return f.ModelKind != mkNone; });
        EXPECT_EQ(s.W.Dialogs.CallsOf(TKind::Folder).size(), 1u);
        EXPECT_EQ(f.ModelKind, c.Kind);
        EXPECT_EQ(f.StatusText().toStdString(), c.Status);
        EXPECT_EQ(f.ModelCaption(), fs::path(c.Files.front()).filename().string());
        EXPECT_EQ(CurrentPage(f), "View");
        EXPECT_EQ(Find<QComboBox>(f, "cbAnimName")->count(), c.AnimationNames);
        EXPECT_TRUE(s.W.Dialogs.Unexpected.empty());
        EXPECT_TRUE(s.W.Dialogs.CallsOf(TKind::Error).empty());

        // Files dropped onto the view are the window's too.
        ASSERT_NE(FindView(), nullptr);
        EXPECT_TRUE(DropUrls(
            FindView(), {QUrl::fromLocalFile(QString::fromStdString(testsupport::Fixture("md3/bfg.md3")))}));
        EXPECT_EQ(f.StatusText().toStdString(), "MD3 loaded");
        EXPECT_EQ(f.ModelCaption(), "bfg.md3");
    }
}
#endif

TEST(OpenFiles, AFileThatCannotBeReadGetsTheMenusMessageAndTheNextFileStillOpens) {
    TWindow w;
    TForm1& f = w.Create();
    const std::string missing = w.Dir.File("missing.md3");
    w.Dialogs.ChooseFile(missing, 1);
    Find<QAction>(f, "actionFileLoadAnyFromFile")->trigger();
    const auto fromMenu = w.Dialogs.CallsOf(TKind::Error);
    ASSERT_EQ(fromMenu.size(), 1u);
    EXPECT_NE(fromMenu[0].Text.find("missing.md3"), std::string::npos);

    w.Dialogs.Reset();
    f.OpenFiles({missing, testsupport::Fixture("md3/camera.md3")});
    const auto given = w.Dialogs.CallsOf(TKind::Error);
    ASSERT_EQ(given.size(), 1u);
    EXPECT_EQ(given[0].Text, fromMenu[0].Text);
    EXPECT_EQ(f.ModelKind, mkMD3);
    EXPECT_EQ(f.StatusText().toStdString(), "MD3 loaded");

    // An animation without its mesh says why nothing opened.
    const std::string animation = w.Dir.File("lone.mdx");
    WriteText(animation, "MDXW");
    f.OpenFiles({animation});
    EXPECT_EQ(f.StatusText().toStdString(), "An MDX animation needs its MDM mesh: open both together");
    EXPECT_EQ(f.ModelCaption(), "camera.md3");

    // A file of no supported type: the menu's answer, and the model stays.
    const std::string notes = w.Dir.File("notes.txt");
    WriteText(notes, "x");
    f.OpenFiles({notes});
    EXPECT_EQ(f.StatusText().toStdString(), "not yet supported..");
    EXPECT_EQ(f.ModelCaption(), "camera.md3");
    EXPECT_TRUE(w.Dialogs.Unexpected.empty());
}

TEST(OpenFiles, APK3ShowsItsModelsToChooseFromOnceTheGameFolderIsKnown) {
    TWindow w;
    const std::string archive = w.Dir.File("maps/mymap.pk3");
    fs::create_directories(w.Dir.File("maps"));
    MakeArchive(archive, {{"models/mapobjects/cam.md3", FileText(testsupport::Fixture("md3/camera.md3"))}});

    // Without a game folder nothing is opened, and the status says why.
    {
        TForm1& f = w.Create();
        f.OpenFiles({archive});
        EXPECT_EQ(f.ModelKind, mkNone);
        EXPECT_EQ(f.StatusText().toStdString(), "A PK3 archive opens once the game path is set");
        EXPECT_TRUE(w.Dialogs.Calls.empty());
    }

    TWindow g;
    g.WriteSettings("[Game]\nGameDir=" + MakeGameFolder(g.Dir.Path()) + "\n");
    TForm1& f = g.Create();
    g.Dialogs.AnswerModal(PickEntry(QStringLiteral("cam.md3")));
    f.OpenFiles({archive});
    EXPECT_EQ(f.StatusText().toStdString(), "MD3 loaded");
    EXPECT_EQ(f.ModelSource, msMapArchive);
    EXPECT_EQ(f.ModelCaption(), "cam.md3");
    EXPECT_TRUE(g.Dialogs.CallsOf(TKind::Open).empty()); // the archive was not asked for
    EXPECT_TRUE(g.Dialogs.Unexpected.empty());
    // The browser asks for an archive again when the user opens it from the menu.
    g.Dialogs.CancelFile();
    Find<QAction>(f, "actionFileLoadfrommappk3")->trigger();
    EXPECT_EQ(g.Dialogs.CallsOf(TKind::Open).size(), 1u);
}

TEST(OpenFiles, LocalFilesDroppedOntoTheWindowOpenOtherUrlsAreRefused) {
    TWindow w;
    TForm1& f = w.Create();
    EXPECT_TRUE(f.acceptDrops());
    EXPECT_FALSE(DropUrls(&f, {QUrl(QStringLiteral("https://example.com/model.md3"))}));
    EXPECT_EQ(f.ModelKind, mkNone);

    EXPECT_TRUE(
        DropUrls(&f, {QUrl(QStringLiteral("https://example.com/model.md3")),
                      QUrl::fromLocalFile(QString::fromStdString(testsupport::Fixture("md3/camera.md3")))}));
    EXPECT_EQ(f.ModelKind, mkMD3);
    EXPECT_EQ(f.StatusText().toStdString(), "MD3 loaded");
    EXPECT_EQ(f.ModelCaption(), "camera.md3");

    // While an export runs aside, a drop waits for it.
    f.WorkAside = 1;
    EXPECT_TRUE(
        DropUrls(&f, {QUrl::fromLocalFile(QString::fromStdString(testsupport::Fixture("md3/bfg.md3")))}));
    TShownWindow::Wait([] { return false; }, 300);
    EXPECT_EQ(f.ModelCaption(), "camera.md3");
    f.WorkAside = 0;
    TShownWindow::Wait([&] { return f.ModelCaption() == "bfg.md3"; });
    EXPECT_EQ(f.ModelCaption(), "bfg.md3");
    EXPECT_TRUE(w.Dialogs.Unexpected.empty());
}
