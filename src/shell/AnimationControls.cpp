/*
 * Builds a group box of frame bars, named animations, play options and a timer, and steps a frame
 * number through the chosen range. Widget signals and timer ticks pass through Run to a handler,
 * which updates the shared state and, where the picture changes, calls Hooks.Redraw. CurrentFrame
 * refers to a number held outside, which must outlive this object. The clock needs both its
 * enabled flag and an interval above 0, and UpdateTimer applies the two to the QTimer. Hooks other
 * than Run are called without a test, so they must be set first.
 */
#include "shell/AnimationControls.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QTimer>

#include <algorithm>
#include <cstdint>
#include <cmath>
#include <limits>
#include <stdexcept>

#include "shell/Controls.h"
#include "shell/NumberFormat.h"
#include "shell/pages/PageSupport.h"
#include "shell/TextConvert.h"

namespace tarvel {

TAnimationControls::TAnimationControls(std::int32_t& currentFrame, QWidget* parent)
    : QGroupBox(QStringLiteral("Animation"), parent), CurrentFrame(currentFrame) {
    setObjectName(QStringLiteral("gbAnimationControls"));
    QGroupBox* gbAnimationControls = this;
    auto* grid = new QGridLayout(gbAnimationControls);
    tbStartFrame = Named<TFrameTrackBar>("tbStartFrame", gbAnimationControls);
    tbCurrentFrame = Named<TFrameTrackBar>("tbCurrentFrame", gbAnimationControls);
    tbEndFrame = Named<TFrameTrackBar>("tbEndFrame", gbAnimationControls);
    tbCurrentFrame->SetShowSelection(true);
    lStartFrame = Named<QLabel>("lStartFrame", QStringLiteral("0"), gbAnimationControls);
    lCurrentFrame = Named<QLabel>("lCurrentFrame", QStringLiteral("0"), gbAnimationControls);
    lEndFrame = Named<QLabel>("lEndFrame", QStringLiteral("0"), gbAnimationControls);
    for (QLabel* l : {lStartFrame, lCurrentFrame, lEndFrame})
        l->setMinimumWidth(40);
    grid->addWidget(new QLabel(QStringLiteral("Start"), gbAnimationControls), 0, 0);
    grid->addWidget(tbStartFrame, 0, 1);
    grid->addWidget(lStartFrame, 0, 2);
    grid->addWidget(new QLabel(QStringLiteral("Frame"), gbAnimationControls), 1, 0);
    grid->addWidget(tbCurrentFrame, 1, 1);
    grid->addWidget(lCurrentFrame, 1, 2);
    grid->addWidget(new QLabel(QStringLiteral("End"), gbAnimationControls), 2, 0);
    grid->addWidget(tbEndFrame, 2, 1);
    grid->addWidget(lEndFrame, 2, 2);
    grid->setColumnStretch(1, 1);

    auto* side = new QGridLayout;
    cbAnimName = Named<QComboBox>("cbAnimName", gbAnimationControls);
    cbAnimName->setMinimumContentsLength(14);
    cbAnimName->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    cbPlay = Named<QCheckBox>("cbPlay", QStringLiteral("Play"), gbAnimationControls);
    cbPlay->setChecked(true);
    cbLoop = Named<QCheckBox>("cbLoop", QStringLiteral("Loop"), gbAnimationControls);
    cbLoop->setChecked(true);
    eFPS = Named<QLineEdit>("eFPS", QStringLiteral("20"), gbAnimationControls);
    eFPS->setMaximumWidth(44);
    // TUpDown does not write its starting position into the box, so the text "20", the position 20
    // and the initial TimerInterval_ of 50 ms (1000 / 20) have to be changed together.
    udFPS = Named<TUpDown>("udFPS", eFPS, 0, 125, 20, gbAnimationControls);
    side->addWidget(cbAnimName, 0, 0, 1, 4);
    side->addWidget(cbPlay, 1, 0);
    side->addWidget(cbLoop, 1, 1);
    side->addWidget(new QLabel(QStringLiteral("FPS"), gbAnimationControls), 2, 0);
    auto* fpsRow = new QHBoxLayout;
    fpsRow->setSpacing(0);
    fpsRow->addWidget(eFPS);
    fpsRow->addWidget(udFPS);
    fpsRow->addStretch(1);
    side->addLayout(fpsRow, 2, 1, 1, 3);
    grid->addLayout(side, 0, 3, 3, 1);

    TimerFPS = new QTimer(this);
    TimerFPS->setObjectName(QStringLiteral("TimerFPS"));
    TimerFPS->setTimerType(Qt::PreciseTimer);
    connect(TimerFPS, &QTimer::timeout, this, [this] { Run([this] { TimerFPSTimer(); }); });
    connect(eFPS, &QLineEdit::textChanged, this, [this] { Run([this] { eFPSChange(); }); });
    connect(cbPlay, &QCheckBox::toggled, this, [this] { Run([this] { cbPlayClick(); }); });
    connect(tbCurrentFrame, &QSlider::valueChanged, this,
            [this] { Run([this] { tbCurrentFrameChange(); }); });
    // The flag is read as the signal arrives, inside the setValue call that raised it, so a caller
    // can mute both range bars for the length of its own changes.
    connect(tbStartFrame, &QSlider::valueChanged, this, [this] {
        if (!SuspendFrameBarEvents_) Run([this] { tbStartFrameChange(); });
    });
    connect(tbEndFrame, &QSlider::valueChanged, this, [this] {
        if (!SuspendFrameBarEvents_) Run([this] { tbEndFrameChange(); });
    });
    // activated comes from a choice by the user and not from setCurrentIndex, so the range
    // handlers can clear the choice without starting cbAnimNameChange.
    connect(cbAnimName, &QComboBox::activated, this, [this] { Run([this] { cbAnimNameChange(); }); });
}

void TAnimationControls::Reset(int frames) {
    setEnabled(frames > 1);
    const int last = frames > 0 ? frames - 1 : 0;
    for (TFrameTrackBar* bar : {tbStartFrame, tbCurrentFrame, tbEndFrame})
        bar->setMaximum(last);
    // Lowering a maximum can move tbCurrentFrame, and with Play off its handler then writes
    // CurrentFrame; the reset to 0 therefore follows the new ranges.
    CurrentFrame = 0;
    tbStartFrame->setValue(0);
    tbEndFrame->setValue(tbEndFrame->maximum());
    lStartFrame->setText(QString::number(tbStartFrame->value()));
    lEndFrame->setText(QString::number(tbEndFrame->value()));
    tbCurrentFrame->setValue(CurrentFrame);
    // With Play ticked tbCurrentFrameChange returns at once, so the label is written here.
    lCurrentFrame->setText(QString::number(CurrentFrame));
    tbCurrentFrame->SetSelection(tbStartFrame->value(), tbEndFrame->value());
}

void TAnimationControls::Clamp(int frames) {
    const int last = frames > 0 ? frames - 1 : 0;
    setEnabled(frames > 1);
    // The bars keep their positions where the new range allows; the current frame must name an existing
    // frame.
    for (TFrameTrackBar* bar : {tbStartFrame, tbCurrentFrame, tbEndFrame})
        bar->setMaximum(last);
    // With Play ticked the bar's handler does not copy a lowered position back, so the number is
    // clamped here: frame 9 of a model cut to 5 frames becomes 4. last is at least 0, which keeps
    // the bounds in order.
    CurrentFrame = std::clamp(CurrentFrame, 0, last);
    tbCurrentFrame->setValue(CurrentFrame);
    lCurrentFrame->setText(QString::number(CurrentFrame));
    lStartFrame->setText(QString::number(tbStartFrame->value()));
    lEndFrame->setText(QString::number(tbEndFrame->value()));
    tbCurrentFrame->SetSelection(tbStartFrame->value(), tbEndFrame->value());
}

// Counts up to the end bar's value, then goes back to the start bar with Loop ticked or stays put
// without it. Start 10 and end 12 give 10, 11, 12, 10. A current frame below the start plays on
// from where it is.
void TAnimationControls::TimerFPSTimer() {
    if (!cbPlay->isChecked()) return;
    if (CurrentFrame < tbEndFrame->value())
        ++CurrentFrame;
    else if (cbLoop->isChecked())
        CurrentFrame = tbStartFrame->value();
    tbCurrentFrame->setValue(CurrentFrame);
    lCurrentFrame->setText(QString::number(CurrentFrame));
    Hooks.Redraw();
}

// Runs for typed text and for text written by udFPS. A text that does not parse throws before the
// interval is touched, so the previous rate stays in force.
void TAnimationControls::eFPSChange() {
    const std::string text = ToUtf8(eFPS->text());
    std::int32_t fps = 0;
    if (!TryStrToInt32(text, fps)) throw std::runtime_error("'" + text + "' is not a valid integer value");
    // 1 / fps seconds, in whole milliseconds (ties to even). fps 0 gives an infinite interval: the clock
    // stops.
    const double interval = 1.0 / static_cast<double>(fps) * 1000.0;
    // ms stays 0 for fps 0 and for a negative rate. 20 fps give 50 ms, 30 give 33.3 and so 33, and
    // 16 give 62.5, which the tie rule takes to 62.
    int ms = 0;
    if (std::isfinite(interval) && interval > 0.0)
        ms = static_cast<int>(
            std::min(std::nearbyint(interval), static_cast<double>(std::numeric_limits<int>::max())));
    SetTimerInterval(ms);
}

void TAnimationControls::cbPlayClick() {
    Hooks.PlayChanged();
}

void TAnimationControls::tbCurrentFrameChange() {
    if (cbPlay->isChecked()) return; // playback moves the bar itself
    CurrentFrame = tbCurrentFrame->value();
    lCurrentFrame->setText(QString::number(CurrentFrame));
    Hooks.Redraw();
}

void TAnimationControls::tbStartFrameChange() {
    lStartFrame->setText(QString::number(tbStartFrame->value()));
    tbCurrentFrame->SetSelStart(tbStartFrame->value());
    // A range moved by hand no longer matches the named animation, so the list drops its choice.
    cbAnimName->setCurrentIndex(-1);
}

void TAnimationControls::tbEndFrameChange() {
    lEndFrame->setText(QString::number(tbEndFrame->value()));
    tbCurrentFrame->SetSelEnd(tbEndFrame->value());
    cbAnimName->setCurrentIndex(-1);
}

void TAnimationControls::cbAnimNameChange() {
    if (!Hooks.NamedAnimations() || cbAnimName->count() == 0 || cbAnimName->currentIndex() < 0) return;
    int first = 0, count = 0, fps = 0;
    if (!Hooks.AnimationEntry(cbAnimName->currentIndex(), first, count, fps)) return;
    // The start and end bars move without their change behaviour, so that the list keeps its selection.
    SuspendFrameBarEvents_ = true;
    // Clears the flag on leaving the function, also by an exception, since the range bars would
    // otherwise stay mute.
    struct TResume {
        bool& Flag;
        ~TResume() { Flag = false; }
    } resume{SuspendFrameBarEvents_};
    // The bar clamps first, and the end is counted from the clamped start: first 10 and count 5
    // give 14.
    tbStartFrame->setValue(first);
    // Numbers from the list file may be anything: the sum is taken wide and clamped by the bar.
    const std::int64_t end = std::int64_t{count} + tbStartFrame->value() - 1;
    tbEndFrame->setValue(
        static_cast<int>(std::clamp<std::int64_t>(end, tbEndFrame->minimum(), tbEndFrame->maximum())));
    // Writing a new text into the box raises its textChanged, which brings the rate to the clock
    // through eFPSChange.
    udFPS->SetPosition(fps);
    CurrentFrame = tbStartFrame->value();
    tbCurrentFrame->setValue(CurrentFrame);
    lStartFrame->setText(QString::number(tbStartFrame->value()));
    lEndFrame->setText(QString::number(tbEndFrame->value()));
    tbCurrentFrame->SetSelection(tbStartFrame->value(), tbEndFrame->value());
}

// ---------------------------------------------------------------------------------------------------------------
// The playback clock

bool TAnimationControls::TimerRunning() const {
    // The two conditions are kept apart, so that a rate of 0 pauses the clock and a later valid
    // rate resumes it without a new SetTimerEnabled call.
    return TimerEnabled_ && TimerInterval_ > 0;
}

void TAnimationControls::SetTimerEnabled(bool enabled) {
    TimerEnabled_ = enabled;
    UpdateTimer();
}

void TAnimationControls::SetTimerInterval(int interval) {
    TimerInterval_ = std::max(interval, 0);
    UpdateTimer();
}

void TAnimationControls::UpdateTimer() {
    if (!TimerRunning()) {
        TimerFPS->stop();
        return;
    }
    // Calling start on a running QTimer begins its countdown anew, so an unchanged interval is
    // left alone and repeated calls do not delay the next tick.
    if (!TimerFPS->isActive() || TimerFPS->interval() != TimerInterval_) TimerFPS->start(TimerInterval_);
}

// The flag is cleared too, or a later change of the rate would start the timer again through
// UpdateTimer.
void TAnimationControls::StopTimer() {
    TimerFPS->stop();
    TimerEnabled_ = false;
}

void TAnimationControls::Run(const std::function<void()>& handler) {
    if (Hooks.Run)
        Hooks.Run(handler);
    else
        handler();
}

} // namespace tarvel
