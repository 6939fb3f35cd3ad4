// The OpenGL view inside the window: it draws the loaded model with the window's switches, turns with the
// mouse, zooms with the wheel and draws every frame the playback clock steps to.
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QMouseEvent>
#include <QTabWidget>
#include <QWheelEvent>

#include <GL/gl.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>

#include "ShellTestSupport.h"
#include "support/MD3TestModels.h"
#include "render/uGLView.h"

using namespace tarvel;

using namespace shelltest;

namespace {

void Move(QWindow* view, QPointF at, Qt::MouseButtons buttons, Qt::KeyboardModifiers mods = Qt::NoModifier) {
    QMouseEvent e(QEvent::MouseMove, at, view->mapToGlobal(at), Qt::NoButton, buttons, mods);
    QApplication::sendEvent(view, &e);
}

void Wheel(QWindow* view, QPointF at, int delta) {
    QWheelEvent e(at, view->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton, Qt::NoModifier,
                  Qt::NoScrollPhase, false);
    QApplication::sendEvent(view, &e);
}

} // namespace

TEST(View, TheLoadedModelIsDrawnLitWithItsTagsTurnsZoomsAndPlays) {
    TShownWindow s;
    TForm1& f = *s.F;
    ASSERT_TRUE(f.Objects().GLContext.IsActive());
    TGLView* view = FindView();
    ASSERT_NE(view, nullptr);
    // A model with 60 frames and tags, untextured here (no game folder): white and lit.
    s.W.LoadMD3(testsupport::Fixture("md3/grenade_launcher.md3"));
    f.PageControl()->setCurrentWidget(Find<QWidget>(f, "tabView"));
    s.Frames = 0;
    s.Wait([&] { return s.Frames > 0; });
    ASSERT_GT(s.Frames, 0);
    auto lit = [](int r, int g, int b) { return r > 120 && std::abs(r - g) < 12 && std::abs(g - b) < 12; };
    auto red = [](int r, int g, int b) { return r > 200 && g < 60 && b < 60; };
    EXPECT_GT(s.Count(lit), 500) << "the model, white and lit";
    EXPECT_GT(s.Count(red), 5) << "the red axis of a tag";
    // "Show Tags" off: no axes from the next frame on.
    Find<QAction>(f, "actionViewShowTags")->trigger();
    f.PageControl()->setCurrentWidget(Find<QWidget>(f, "tabGeneral"));
    f.PageControl()->setCurrentWidget(Find<QWidget>(f, "tabView"));
    s.Wait([&] { return s.Frames > 1; });
    EXPECT_EQ(s.Count(red), 0);

    // A left drag turns the model; the wheel moves the camera away; "Lock View" stops both.
    Find<QCheckBox>(f, "cbPlay")->setChecked(false);
    const TVector before = f.ViewState().ModelRotation;
    const int distance = f.ViewState().CameraDistance;
    const QPointF centre(view->width() / 2.0, view->height() / 2.0);
    Move(view, centre, Qt::LeftButton);
    Move(view, centre + QPointF(20, 0), Qt::LeftButton);
    EXPECT_NE(f.ViewState().ModelRotation.Y, before.Y);
    Wheel(view, centre, -120);
    EXPECT_GT(f.ViewState().CameraDistance, distance);
    Find<QCheckBox>(f, "cbLockView")->setChecked(true);
    const TVector locked = f.ViewState().ModelRotation;
    Move(view, centre + QPointF(60, 0), Qt::LeftButton);
    EXPECT_EQ(f.ViewState().ModelRotation.Y, locked.Y);
    Find<QCheckBox>(f, "cbLockView")->setChecked(false);

    // Playback: every tick steps the frame and draws it.
    Find<QCheckBox>(f, "cbPlay")->setChecked(true);
    const int frame = f.CurrentFrame();
    const int drawn = s.Frames;
    for (int i = 0; i < 3; ++i)
        f.AnimationControls()->TimerFPSTimer();
    EXPECT_EQ(f.CurrentFrame(), frame + 3);
    EXPECT_EQ(s.Frames, drawn + 3);
    EXPECT_TRUE(s.W.Dialogs.Unexpected.empty());
}

// Files the reader accepts although they hold little: no frames, no surfaces, a surface without vertices.
// Every page, the playback clock, the view's double click, drawing and the editing commands take them
// without harm.
TEST(View, ModelsWithoutFramesSurfacesOrVerticesAreShownAndEditedWithoutHarm) {
    struct TCase {
        const char* Name;
        int Frames, Tags, Surfaces, Verts, Triangles;
    };
    const TCase cases[] = {
        {"no frames", 0, 0, 1, 3, 1},
        {"no surfaces", 2, 1, 0, 3, 1},
        {"no vertices", 2, 1, 1, 0, 0},
        {"nothing", 0, 0, 0, 0, 0},
    };
    TShownWindow s;
    TForm1& f = *s.F;
    ASSERT_TRUE(f.Objects().GLContext.IsActive());
    TGLView* view = FindView();
    ASSERT_NE(view, nullptr);
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TMD3 model = md3test::MakeModel(c.Frames, c.Tags, c.Surfaces, c.Verts, c.Triangles);
        const std::string path = s.W.Dir.File(std::string(c.Name) + ".md3");
        ASSERT_TRUE(model.SaveToFile(path));
        s.W.LoadMD3(path);
        for (QWidget* page : std::initializer_list<QWidget*>{
                 Find<QWidget>(f, "tabGeneral"), Find<QWidget>(f, "tabAnimation"),
                 Find<QWidget>(f, "tabTags"), Find<QWidget>(f, "tabSurfaces"), Find<QWidget>(f, "tabView")}) {
            f.PageControl()->setCurrentWidget(page);
            QApplication::processEvents();
        }
        const int drawn = s.Frames;
        Find<QCheckBox>(f, "cbPlay")->setChecked(true);
        for (int i = 0; i < 3; ++i)
            f.AnimationControls()->TimerFPSTimer();
        EXPECT_GE(f.CurrentFrame(), 0);
        EXPECT_LE(f.CurrentFrame(), std::max(0, c.Frames - 1));
        const QPointF centre(view->width() / 2.0, view->height() / 2.0);
        QMouseEvent dbl(QEvent::MouseButtonDblClick, centre, view->mapToGlobal(centre), Qt::LeftButton,
                        Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(view, &dbl);
        s.Wait([&] { return s.Frames > drawn; });
        EXPECT_GT(s.Frames, drawn);

        s.W.Dialogs.Input("2");
        Find<QAction>(f, "actionModelMD3Scale")->trigger();
        s.W.Dialogs.Answer(TMsgResult::Yes);
        Find<QAction>(f, "actionModelDeleteframe")->trigger();
        s.W.Dialogs.Reset();
        Find<QAction>(f, "actionModelClear")->trigger();
    }
    EXPECT_TRUE(s.W.Dialogs.Unexpected.empty());
}
