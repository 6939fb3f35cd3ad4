// The animation controls: the range after a load, the speed box and the playback clock's ticks.
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QTabWidget>

#include <gtest/gtest.h>

#include "ShellTestSupport.h"
#include "shell/Controls.h"

using namespace tarvel;

using namespace shelltest;
using TKind = TScriptedDialogs::TKind;

TEST(Animation, ALoadGivesTheControlsTheModelsFrameRange) {
    TWindow w;
    TForm1& f = w.Create();
    w.LoadMD3(testsupport::Fixture("md3/sphericalCone64.md3"));
    EXPECT_TRUE(Find<QGroupBox>(f, "gbAnimationControls")->isEnabled());
    for (TFrameTrackBar* bar :
         {Find<TFrameTrackBar>(f, "tbStartFrame"), Find<TFrameTrackBar>(f, "tbCurrentFrame"),
          Find<TFrameTrackBar>(f, "tbEndFrame")})
        EXPECT_EQ(bar->maximum(), 13);
    EXPECT_EQ(Find<TFrameTrackBar>(f, "tbStartFrame")->value(), 0);
    EXPECT_EQ(Find<TFrameTrackBar>(f, "tbEndFrame")->value(), 13);
    EXPECT_EQ(f.CurrentFrame(), 0);
    EXPECT_EQ(Find<QLabel>(f, "lStartFrame")->text().toStdString(), "0");
    EXPECT_EQ(Find<QLabel>(f, "lEndFrame")->text().toStdString(), "13");
    EXPECT_EQ(Find<TFrameTrackBar>(f, "tbCurrentFrame")->SelStart(), 0);
    EXPECT_EQ(Find<TFrameTrackBar>(f, "tbCurrentFrame")->SelEnd(), 13);

    // The range bars move the selection and the labels.
    Find<TFrameTrackBar>(f, "tbStartFrame")->setValue(3);
    Find<TFrameTrackBar>(f, "tbEndFrame")->setValue(9);
    EXPECT_EQ(Find<TFrameTrackBar>(f, "tbCurrentFrame")->SelStart(), 3);
    EXPECT_EQ(Find<TFrameTrackBar>(f, "tbCurrentFrame")->SelEnd(), 9);
    EXPECT_EQ(Find<QLabel>(f, "lStartFrame")->text().toStdString(), "3");
    EXPECT_EQ(Find<QLabel>(f, "lEndFrame")->text().toStdString(), "9");
    EXPECT_EQ(Find<QComboBox>(f, "cbAnimName")->currentIndex(), -1);

    // A one-frame model disables the group.
    w.LoadMD3(testsupport::Fixture("md3/watercan.md3"));
    EXPECT_FALSE(Find<QGroupBox>(f, "gbAnimationControls")->isEnabled());
    EXPECT_EQ(f.CurrentFrame(), 0);
    EXPECT_EQ(Find<TFrameTrackBar>(f, "tbEndFrame")->maximum(), 0);
}

TEST(Animation, TheClockIntervalIsTheRoundedFrameTime) {
    TWindow w;
    TForm1& f = w.Create();
    EXPECT_EQ(f.AnimationControls()->TimerInterval(), 50); // fps 20 before any change
    struct TCase {
        const char* Text;
        int Interval;
    };
    const TCase cases[] = {{"125", 8}, {"30", 33}, {"16", 62}, {"80", 12}, {"1", 1000}, {"20", 50}};
    for (const TCase& c : cases) {
        Find<QLineEdit>(f, "eFPS")->setText(QString::fromLatin1(c.Text));
        EXPECT_EQ(f.AnimationControls()->TimerInterval(), c.Interval) << c.Text;
    }
    // fps 0: the clock stops firing even while enabled.
    f.PageControl()->setCurrentWidget(Find<QWidget>(f, "tabView"));
    Find<QLineEdit>(f, "eFPS")->setText(QStringLiteral("0"));
    EXPECT_EQ(f.AnimationControls()->TimerInterval(), 0);
    EXPECT_TRUE(f.AnimationControls()->TimerEnabled());
    EXPECT_FALSE(f.AnimationControls()->TimerRunning());
    Find<QLineEdit>(f, "eFPS")->setText(QStringLiteral("25"));
    EXPECT_TRUE(f.AnimationControls()->TimerRunning());
    // Text that is no whole number: the platform's conversion error; the interval stays.
    Find<QLineEdit>(f, "eFPS")->setText(QStringLiteral("abc"));
    const auto errors = w.Dialogs.CallsOf(TKind::Error);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].Text, "'abc' is not a valid integer value");
    EXPECT_EQ(f.AnimationControls()->TimerInterval(), 40);
    // The up-down control steps from the typed value within 0 ... 125.
    Find<QLineEdit>(f, "eFPS")->setText(QStringLiteral("124"));
    Find<TUpDown>(f, "udFPS")->StepUp();
    EXPECT_EQ(Find<QLineEdit>(f, "eFPS")->text().toStdString(), "125");
    Find<TUpDown>(f, "udFPS")->StepUp();
    EXPECT_EQ(Find<QLineEdit>(f, "eFPS")->text().toStdString(), "125");
    EXPECT_EQ(f.AnimationControls()->TimerInterval(), 8);
    Find<TUpDown>(f, "udFPS")->SetPosition(0);
    Find<TUpDown>(f, "udFPS")->StepDown();
    EXPECT_EQ(Find<QLineEdit>(f, "eFPS")->text().toStdString(), "0");
}

TEST(Animation, TicksWalkTheRangeLoopOrStopAtItsEnd) {
    TWindow w;
    TForm1& f = w.Create();
    w.LoadMD3(testsupport::Fixture("md3/sphericalCone64.md3"));
    ASSERT_TRUE(Find<QCheckBox>(f, "cbPlay")->isChecked());
    Find<TFrameTrackBar>(f, "tbStartFrame")->setValue(2);
    Find<TFrameTrackBar>(f, "tbEndFrame")->setValue(4);
    f.SetCurrentFrame(2);
    f.AnimationControls()->TimerFPSTimer();
    EXPECT_EQ(f.CurrentFrame(), 3);
    EXPECT_EQ(Find<TFrameTrackBar>(f, "tbCurrentFrame")->value(), 3);
    EXPECT_EQ(Find<QLabel>(f, "lCurrentFrame")->text().toStdString(), "3");
    f.AnimationControls()->TimerFPSTimer();
    EXPECT_EQ(f.CurrentFrame(), 4);
    f.AnimationControls()->TimerFPSTimer(); // at the end, Loop: back to the start
    EXPECT_EQ(f.CurrentFrame(), 2);

    // Beyond the end: the next tick jumps to the start.
    f.SetCurrentFrame(10);
    f.AnimationControls()->TimerFPSTimer();
    EXPECT_EQ(f.CurrentFrame(), 2);

    // Without Loop playback stays on the end frame.
    Find<QCheckBox>(f, "cbLoop")->setChecked(false);
    f.SetCurrentFrame(4);
    f.AnimationControls()->TimerFPSTimer();
    f.AnimationControls()->TimerFPSTimer();
    EXPECT_EQ(f.CurrentFrame(), 4);

    // While playing, moving the current-frame bar does not change the frame; the next tick moves the bar.
    Find<TFrameTrackBar>(f, "tbCurrentFrame")->setValue(1);
    EXPECT_EQ(f.CurrentFrame(), 4);
    f.AnimationControls()->TimerFPSTimer();
    EXPECT_EQ(Find<TFrameTrackBar>(f, "tbCurrentFrame")->value(), 4);

    // Not playing: ticks do nothing, the bar sets the frame.
    Find<QCheckBox>(f, "cbPlay")->setChecked(false);
    f.AnimationControls()->TimerFPSTimer();
    EXPECT_EQ(f.CurrentFrame(), 4);
    Find<TFrameTrackBar>(f, "tbCurrentFrame")->setValue(7);
    EXPECT_EQ(f.CurrentFrame(), 7);
    EXPECT_EQ(Find<QLabel>(f, "lCurrentFrame")->text().toStdString(), "7");
}
