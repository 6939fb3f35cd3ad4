// The Help page: a fixed text; a click into it asks to return to the model pages.
#pragma once

#include <QWidget>

class QPlainTextEdit;

namespace tarvel {

class THelpPage : public QWidget {
    Q_OBJECT
  public:
    explicit THelpPage(QWidget* parent = nullptr);

    QPlainTextEdit* MemoHelp = nullptr;

  signals:
    void Dismissed();

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};

} // namespace tarvel
