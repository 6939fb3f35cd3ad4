// The animation controls under the view: frame range, current frame, speed and the playback timer.
#include "shell/MainWindow.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QSignalBlocker>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>

#include "shell/Controls.h"
#include "shell/NumberFormat.h"

namespace tarvel {

void TForm1::ResetAnimationControls() {
    int frames = 0;
    if (ModelKind == mkMD3)
        frames = CurrentMD3.Header.NumFrames;
    else if (ModelKind == mkMDM || ModelKind == mkMDS)
        frames = SkeletalFrameCount();
    gbAnimationControls->setEnabled(frames > 1);
    const int last = frames > 0 ? frames - 1 : 0;
    for (TFrameTrackBar* bar : {tbStartFrame, tbCurrentFrame, tbEndFrame})
        bar->setMaximum(last);
    CurrentFrame = 0;
    tbStartFrame->setValue(0);
    tbEndFrame->setValue(tbEndFrame->maximum());
    lStartFrame->setText(QString::number(tbStartFrame->value()));
    lEndFrame->setText(QString::number(tbEndFrame->value()));
    tbCurrentFrame->setValue(CurrentFrame);
    lCurrentFrame->setText(QString::number(CurrentFrame));
    tbCurrentFrame->SetSelection(tbStartFrame->value(), tbEndFrame->value());
}

void TForm1::ClampAnimationControls() {
    const int frames = ModelKind == mkMD3 ? CurrentMD3.Header.NumFrames : SkeletalFrameCount();
    const int last = frames > 0 ? frames - 1 : 0;
    gbAnimationControls->setEnabled(frames > 1);
    // The bars keep their positions where the new range allows; the current frame must name an existing
    // frame.
    for (TFrameTrackBar* bar : {tbStartFrame, tbCurrentFrame, tbEndFrame})
        bar->setMaximum(last);
    CurrentFrame = std::clamp(CurrentFrame, 0, last);
    tbCurrentFrame->setValue(CurrentFrame);
    lCurrentFrame->setText(QString::number(CurrentFrame));
    lStartFrame->setText(QString::number(tbStartFrame->value()));
    lEndFrame->setText(QString::number(tbEndFrame->value()));
    tbCurrentFrame->SetSelection(tbStartFrame->value(), tbEndFrame->value());
}

void TForm1::TimerFPSTimer() {
    if (!cbPlay->isChecked()) return;
    if (CurrentFrame < tbEndFrame->value())
        ++CurrentFrame;
    else if (cbLoop->isChecked())
        CurrentFrame = tbStartFrame->value();
    tbCurrentFrame->setValue(CurrentFrame);
    lCurrentFrame->setText(QString::number(CurrentFrame));
    Redraw();
}

void TForm1::eFPSChange() {
    const std::string text = eFPS->text().toStdString();
    std::int32_t fps = 0;
    if (!TryStrToInt32(text, fps)) throw std::runtime_error("'" + text + "' is not a valid integer value");
    // 1 / fps seconds, in whole milliseconds (ties to even). fps 0 gives an infinite interval: the clock
    // stops.
    const double interval = 1.0 / static_cast<double>(fps) * 1000.0;
    int ms = 0;
    if (std::isfinite(interval) && interval > 0.0)
        ms = static_cast<int>(
            std::min(std::nearbyint(interval), static_cast<double>(std::numeric_limits<int>::max())));
    SetTimerInterval(ms);
}

void TForm1::cbPlayClick() {
    PageControlChange();
}

void TForm1::tbCurrentFrameChange() {
    if (cbPlay->isChecked()) return; // playback moves the bar itself
    CurrentFrame = tbCurrentFrame->value();
    lCurrentFrame->setText(QString::number(CurrentFrame));
    Redraw();
}

void TForm1::tbStartFrameChange() {
    lStartFrame->setText(QString::number(tbStartFrame->value()));
    tbCurrentFrame->SetSelStart(tbStartFrame->value());
    cbAnimName->setCurrentIndex(-1);
}

void TForm1::tbEndFrameChange() {
    lEndFrame->setText(QString::number(tbEndFrame->value()));
    tbCurrentFrame->SetSelEnd(tbEndFrame->value());
    cbAnimName->setCurrentIndex(-1);
}

void TForm1::cbAnimNameChange() {
    if (ModelKind != mkMDM || cbAnimName->count() == 0 || cbAnimName->currentIndex() < 0) return;
    int first = 0, count = 0, fps = 0;
    if (!AnimationEntry(cbAnimName->currentIndex(), first, count, fps)) return;
    // The start and end bars move without their change behaviour, so that the list keeps its selection.
    SuspendFrameBarEvents_ = true;
    struct TResume {
        bool& Flag;
        ~TResume() { Flag = false; }
    } resume{SuspendFrameBarEvents_};
    tbStartFrame->setValue(first);
    tbEndFrame->setValue(count + tbStartFrame->value() - 1);
    udFPS->SetPosition(fps);
    CurrentFrame = tbStartFrame->value();
    tbCurrentFrame->setValue(CurrentFrame);
    lStartFrame->setText(QString::number(tbStartFrame->value()));
    lEndFrame->setText(QString::number(tbEndFrame->value()));
    tbCurrentFrame->SetSelection(tbStartFrame->value(), tbEndFrame->value());
}

// ---------------------------------------------------------------------------------------------------------------
// The playback clock

bool TForm1::TimerRunning() const {
    return TimerEnabled_ && TimerInterval_ > 0;
}

void TForm1::SetTimerEnabled(bool enabled) {
    TimerEnabled_ = enabled;
    UpdateTimer();
}

void TForm1::SetTimerInterval(int interval) {
    TimerInterval_ = std::max(interval, 0);
    UpdateTimer();
}

void TForm1::UpdateTimer() {
    if (!TimerRunning()) {
        TimerFPS->stop();
        return;
    }
    if (!TimerFPS->isActive() || TimerFPS->interval() != TimerInterval_) TimerFPS->start(TimerInterval_);
}

} // namespace tarvel
