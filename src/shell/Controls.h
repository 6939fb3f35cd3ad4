// Small controls the main window needs beyond Qt's own: a frame track bar that shows a selected range, an
// up-down control bound to an edit box, and a status bar that can hold the keyboard focus.
#pragma once

#include <QLabel>
#include <QSlider>
#include <QStatusBar>
#include <QWidget>

class QLineEdit;
class QToolButton;

namespace tarvel {

// A horizontal track bar (steps of 1, no tick marks) that draws the range SelStart ... SelEnd below its
// groove.
class TFrameTrackBar : public QSlider {
    Q_OBJECT
  public:
    explicit TFrameTrackBar(QWidget* parent = nullptr);
    int SelStart() const { return SelStart_; }
    int SelEnd() const { return SelEnd_; }
    void SetSelStart(int value);
    void SetSelEnd(int value);
    void SetSelection(int start, int end);
    // Only a bar that shows its selection draws it.
    void SetShowSelection(bool show);

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    int SelStart_ = 0;
    int SelEnd_ = 0;
    bool ShowSelection_ = false;
};

// Up and down arrows that step a position within Min ... Max and write it into the associated edit box;
// before a step the position is taken from the box's text when that is a whole number.
class TUpDown : public QWidget {
    Q_OBJECT
  public:
    TUpDown(QLineEdit* associate, int min, int max, int position, QWidget* parent = nullptr);
    int Position() const { return Position_; }
    int Min() const { return Min_; }
    int Max() const { return Max_; }
    // Clamps to the range and writes the text of the edit box.
    void SetPosition(int value);
    void StepUp() { Step(1); }
    void StepDown() { Step(-1); }

  private:
    QLineEdit* Associate_;
    int Min_;
    int Max_;
    int Position_;
    QToolButton* Up_;
    QToolButton* Down_;
    void Step(int delta);
};

// The status bar: one text field; it accepts the keyboard focus, so that switching pages can move the focus
// away from the page's controls.
class TStatusBar : public QStatusBar {
    Q_OBJECT
  public:
    explicit TStatusBar(QWidget* parent = nullptr);
    QString Text() const { return Label_->text(); }
    void SetText(const QString& text);

  protected:
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

  private:
    QLabel* Label_;
};

} // namespace tarvel
