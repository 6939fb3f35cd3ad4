// The Animation page: the MD3 frames (name, bounding box, local origin, radius), one line per frame in each
// list; choosing a line in one list selects the same frame in the others.
#pragma once

#include <QWidget>

#include <cstddef>

class QComboBox;
class QGroupBox;
class QLineEdit;

namespace tarvel {

class TMD3;

class TAnimationPage : public QWidget {
    Q_OBJECT
  public:
    explicit TAnimationPage(QWidget* parent = nullptr);

    void Clear();
    void ShowMD3(const TMD3& model);
    // The lists follow the one the user chose a line in.
    void cbFramesChange(QComboBox* sender);

    QLineEdit* leNumFrames = nullptr;
    QComboBox* cbNamesFrames = nullptr;
    QComboBox* cbBBMinFrames = nullptr;
    QComboBox* cbBBMaxFrames = nullptr;
    QComboBox* cbOriginFrames = nullptr;
    QComboBox* cbRadiusFrames = nullptr;
    QGroupBox* gbCopyFrames = nullptr;
};

// The frames the model holds (its frame count, as far as its frame array reaches).
std::size_t FramesHeld(const TMD3& model);
// "n: name" for every frame of the model, as the frame lists show them.
QStringList FrameLines(const TMD3& model);

} // namespace tarvel
