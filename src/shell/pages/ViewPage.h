// The View page: the view area (the window puts the OpenGL view into it) with the animation controls below,
// the view switches and pivot list, the LOD group and the settings group.
#pragma once

#include <QWidget>

#include <string>
#include <vector>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLayout;
class QLineEdit;
class QPushButton;

namespace tarvel {

class TLODGroup;

class TViewPage : public QWidget {
    Q_OBJECT
  public:
    // animationControls is placed under the view area.
    explicit TViewPage(QWidget* animationControls, QWidget* parent = nullptr);

    // The layout of the view area, for the view itself.
    QLayout* ViewAreaLayout() const;
    // The pivot list: the tags of the model, then "origin", which is selected.
    void ClearPivots();
    void ShowPivots(const QStringList& tagNames);
    // Fills the mod list: the guessed choice, the base folder alone, then mods; selects the guess, the base
    // folder (chosen empty) or the chosen mod, without signalling a change.
    void ShowMods(const std::vector<std::string>& mods, bool guessed, const std::string& chosen);

    QWidget* gbOGL = nullptr; // the view area
    QComboBox* cbTagPivots = nullptr;
    QCheckBox* cbLightingEnabled = nullptr;
    QCheckBox* cbShowTags = nullptr;
    QCheckBox* cbShowSkeleton = nullptr;
    QCheckBox* cbLockView = nullptr;
    QPushButton* bPrtScr = nullptr;
    TLODGroup* gbLOD = nullptr;
    QLineEdit* leGamePath = nullptr;
    QPushButton* bSelectGamePath = nullptr;
    // How the game folder is read: the engine (item 0 guesses it from the folder; the others hold an engine
    // key as data) and the mod folder (item 0 the guess's own, item 1 the base folder alone, then the game's
    // mod folders).
    QComboBox* cbGameEngine = nullptr;
    QComboBox* cbGameMod = nullptr;
    QCheckBox* cbConfirmChanges = nullptr;
    QCheckBox* cbCleanup = nullptr;
};

} // namespace tarvel
