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
    EXPECT_TRUE(f.gbAnimationControls->isEnabled());
    for (TFrameTrackBar* bar : {f.tbStartFrame, f.tbCurrentFrame, f.tbEndFrame})
        EXPECT_EQ(bar->maximum(), 13);
    EXPECT_EQ(f.tbStartFrame->value(), 0);
    EXPECT_EQ(f.tbEndFrame->value(), 13);
    EXPECT_EQ(f.CurrentFrame, 0);
    EXPECT_EQ(f.lStartFrame->text().toStdString(), "0");
    EXPECT_EQ(f.lEndFrame->text().toStdString(), "13");
    EXPECT_EQ(f.tbCurrentFrame->SelStart(), 0);
    EXPECT_EQ(f.tbCurrentFrame->SelEnd(), 13);

    // The range bars move the selection and the labels.
    f.tbStartFrame->setValue(3);
    f.tbEndFrame->setValue(9);
    EXPECT_EQ(f.tbCurrentFrame->SelStart(), 3);
    EXPECT_EQ(f.tbCurrentFrame->SelEnd(), 9);
    EXPECT_EQ(f.lStartFrame->text().toStdString(), "3");
    EXPECT_EQ(f.lEndFrame->text().toStdString(), "9");
    EXPECT_EQ(f.cbAnimName->currentIndex(), -1);

    // A one-frame model disables the group.
    w.LoadMD3(testsupport::Fixture("md3/watercan.md3"));
    EXPECT_FALSE(f.gbAnimationControls->isEnabled());
    EXPECT_EQ(f.CurrentFrame, 0);
    EXPECT_EQ(f.tbEndFrame->maximum(), 0);
}

TEST(Animation, TheClockIntervalIsTheRoundedFrameTime) {
    TWindow w;
    TForm1& f = w.Create();
    EXPECT_EQ(f.TimerInterval(), 50); // fps 20 before any change
    struct TCase {
        const char* Text;
        int Interval;
    };
    const TCase cases[] = {{"125", 8}, {"30", 33}, {"16", 62}, {"80", 12}, {"1", 1000}, {"20", 50}};
    for (const TCase& c : cases) {
        f.eFPS->setText(QString::fromLatin1(c.Text));
        EXPECT_EQ(f.TimerInterval(), c.Interval) << c.Text;
    }
    // fps 0: the clock stops firing even while enabled.
    f.PageControl->setCurrentWidget(f.tabView);
    f.eFPS->setText(QStringLiteral("0"));
    EXPECT_EQ(f.TimerInterval(), 0);
    EXPECT_TRUE(f.TimerEnabled());
    EXPECT_FALSE(f.TimerRunning());
    f.eFPS->setText(QStringLiteral("25"));
    EXPECT_TRUE(f.TimerRunning());
    // Text that is no whole number: the platform's conversion error; the interval stays.
    f.eFPS->setText(QStringLiteral("abc"));
    const auto errors = w.Dialogs.CallsOf(TKind::Error);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].Text, "'abc' is not a valid integer value");
    EXPECT_EQ(f.TimerInterval(), 40);
    // The up-down control steps from the typed value within 0 ... 125.
    f.eFPS->setText(QStringLiteral("124"));
    f.udFPS->StepUp();
    EXPECT_EQ(f.eFPS->text().toStdString(), "125");
    f.udFPS->StepUp();
    EXPECT_EQ(f.eFPS->text().toStdString(), "125");
    EXPECT_EQ(f.TimerInterval(), 8);
    f.udFPS->SetPosition(0);
    f.udFPS->StepDown();
    EXPECT_EQ(f.eFPS->text().toStdString(), "0");
}

TEST(Animation, TicksWalkTheRangeLoopOrStopAtItsEnd) {
    TWindow w;
    TForm1& f = w.Create();
    w.LoadMD3(testsupport::Fixture("md3/sphericalCone64.md3"));
    ASSERT_TRUE(f.cbPlay->isChecked());
    f.tbStartFrame->setValue(2);
    f.tbEndFrame->setValue(4);
    f.CurrentFrame = 2;
    f.TimerFPSTimer();
    EXPECT_EQ(f.CurrentFrame, 3);
    EXPECT_EQ(f.tbCurrentFrame->value(), 3);
    EXPECT_EQ(f.lCurrentFrame->text().toStdString(), "3");
    f.TimerFPSTimer();
    EXPECT_EQ(f.CurrentFrame, 4);
    f.TimerFPSTimer(); // at the end, Loop: back to the start
    EXPECT_EQ(f.CurrentFrame, 2);

    // Beyond the end: the next tick jumps to the start.
    f.CurrentFrame = 10;
    f.TimerFPSTimer();
    EXPECT_EQ(f.CurrentFrame, 2);

    // Without Loop playback stays on the end frame.
    f.cbLoop->setChecked(false);
    f.CurrentFrame = 4;
    f.TimerFPSTimer();
    f.TimerFPSTimer();
    EXPECT_EQ(f.CurrentFrame, 4);

    // While playing, moving the current-frame bar does not change the frame; the next tick moves the bar.
    f.tbCurrentFrame->setValue(1);
    EXPECT_EQ(f.CurrentFrame, 4);
    f.TimerFPSTimer();
    EXPECT_EQ(f.tbCurrentFrame->value(), 4);

    // Not playing: ticks do nothing, the bar sets the frame.
    f.cbPlay->setChecked(false);
    f.TimerFPSTimer();
    EXPECT_EQ(f.CurrentFrame, 4);
    f.tbCurrentFrame->setValue(7);
    EXPECT_EQ(f.CurrentFrame, 7);
    EXPECT_EQ(f.lCurrentFrame->text().toStdString(), "7");
}
