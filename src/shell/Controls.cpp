/*
 * Three small widgets built on Qt's own. The track bar keeps a range beside its value and paints
 * it over the finished slider; the up-down control works on a number it shares with an edit box,
 * whose text counts first when a step is taken; the status bar wraps a single label. A step that
 * changes the edit box raises its textChanged, which is how listeners learn of it.
 */
#include "shell/Controls.h"

#include <QLineEdit>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

#include "shell/NumberFormat.h"
#include "shell/TextConvert.h"

namespace tarvel {

TFrameTrackBar::TFrameTrackBar(QWidget* parent) : QSlider(Qt::Horizontal, parent) {
    setSingleStep(1);
    setPageStep(1);
    setTickPosition(QSlider::NoTicks);
    setMinimum(0);
    setMaximum(0);
    // The extra 6 pixels make room for the range drawn under the handle.
    setMinimumHeight(sizeHint().height() + 6);
}

void TFrameTrackBar::SetSelStart(int value) {
    SelStart_ = value;
    update();
}

void TFrameTrackBar::SetSelEnd(int value) {
    SelEnd_ = value;
    update();
}

void TFrameTrackBar::SetSelection(int start, int end) {
    SelStart_ = start;
    SelEnd_ = end;
    update();
}

void TFrameTrackBar::SetShowSelection(bool show) {
    ShowSelection_ = show;
    update();
}

void TFrameTrackBar::paintEvent(QPaintEvent* event) {
    QSlider::paintEvent(event);
    if (!ShowSelection_) return;
    // The stored ends may be reversed or out of range: with a bar of 0 to 29, ends 40 and 10 give
    // lo 10 and hi 29. lo exceeds hi when both ends lie outside on the same side.
    const int lo = std::max(minimum(), std::min(SelStart_, SelEnd_));
    const int hi = std::min(maximum(), std::max(SelStart_, SelEnd_));
    if (lo > hi || maximum() <= minimum()) return;
    QStyleOptionSlider opt;
    initStyleOption(&opt);
    const QRect groove = style()->subControlRect(QStyle::CC_Slider, &opt, QStyle::SC_SliderGroove, this);
    const QRect handle = style()->subControlRect(QStyle::CC_Slider, &opt, QStyle::SC_SliderHandle, this);
    // Handle centres at the two ends of the range.
    const int span = groove.width() - handle.width();
    // With a groove 210 wide, a handle 10 wide and a range of 0 to 100, value 50 lies 5 + 100
    // pixels from the groove's left.
    const int x0 = groove.x() + handle.width() / 2 +
                   QStyle::sliderPositionFromValue(minimum(), maximum(), lo, span, opt.upsideDown);
    const int x1 = groove.x() + handle.width() / 2 +
                   QStyle::sliderPositionFromValue(minimum(), maximum(), hi, span, opt.upsideDown);
    QPainter p(this);
    const QColor colour = isEnabled() ? palette().color(QPalette::Highlight) : palette().color(QPalette::Mid);
    // The end marks reach down to y + 3, so height() - 4 is the lowest y that keeps them inside
    // the widget.
    const int y = std::min(height() - 4, handle.bottom() + 2);
    p.fillRect(QRect(QPoint(std::min(x0, x1), y), QPoint(std::max(x0, x1), y + 2)), colour);
    // End marks.
    p.fillRect(QRect(x0 - 1, y - 2, 2, 6), colour);
    p.fillRect(QRect(x1 - 1, y - 2, 2, 6), colour);
}

// The box is not written here, so its text must already show the position; min must not exceed
// max.
TUpDown::TUpDown(QLineEdit* associate, int min, int max, int position, QWidget* parent)
    : QWidget(parent), Associate_(associate), Min_(min), Max_(max),
      Position_(std::clamp(position, min, max)) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    Up_ = new QToolButton(this);
    Up_->setArrowType(Qt::UpArrow);
    Down_ = new QToolButton(this);
    Down_->setArrowType(Qt::DownArrow);
    for (QToolButton* b : {Up_, Down_}) {
        b->setAutoRepeat(true);
        b->setFixedSize(18, 11);
        b->setFocusPolicy(Qt::NoFocus);
        layout->addWidget(b);
    }
    connect(Up_, &QToolButton::clicked, this, [this] { Step(1); });
    connect(Down_, &QToolButton::clicked, this, [this] { Step(-1); });
}

void TUpDown::SetPosition(int value) {
    Position_ = std::clamp(value, Min_, Max_);
    if (Associate_) Associate_->setText(QString::number(Position_));
}

// With the range 0 to 125, a typed 30 steps up to 31 and a typed 500 ends at 125; text that is no
// number steps from the old position.
void TUpDown::Step(int delta) {
    if (Associate_) {
        std::int32_t typed = 0;
        if (TryStrToInt32(ToUtf8(Associate_->text()), typed)) Position_ = std::clamp(typed, Min_, Max_);
    }
    SetPosition(Position_ + delta);
}

TStatusBar::TStatusBar(QWidget* parent) : QStatusBar(parent), Label_(new QLabel(this)) {
    setSizeGripEnabled(true);
    setFocusPolicy(Qt::StrongFocus);
    Label_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // The text lives in a label of its own and not in showMessage, so it stays until SetText
    // replaces it.
    addWidget(Label_, 1);
}

void TStatusBar::SetText(const QString& text) {
    Label_->setText(text);
}

void TStatusBar::focusInEvent(QFocusEvent* event) {
    QStatusBar::focusInEvent(event);
    update();
}

void TStatusBar::focusOutEvent(QFocusEvent* event) {
    QStatusBar::focusOutEvent(event);
    update();
}

} // namespace tarvel
