// The General page: the model file and the MD3 header.
#pragma once

#include <QWidget>

class QLineEdit;

namespace tarvel {

class TMD3;

class TGeneralPage : public QWidget {
    Q_OBJECT
  public:
    explicit TGeneralPage(QWidget* parent = nullptr);

    void Clear();
    // The header fields of the model; the file path is set by the load that read it.
    void ShowMD3(const TMD3& model);

    QLineEdit* leName = nullptr; // "FilePath"
    QLineEdit* leHeaderIdent = nullptr;
    QLineEdit* leVersion = nullptr;
    QLineEdit* leHeaderName = nullptr;
    QLineEdit* leHeaderFlags = nullptr;
};

} // namespace tarvel
