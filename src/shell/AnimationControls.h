// The animation controls under the view: start, current and end frame bars, the named animations of a
// player model, Play, Loop, the frames per second and the playback clock.
#pragma once

#include <QGroupBox>

#include <cstdint>
#include <functional>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QTimer;

namespace tarvel {

class TFrameTrackBar;
class TUpDown;

class TAnimationControls : public QGroupBox {
    Q_OBJECT
  public:
    // currentFrame: the frame the view draws, kept by the window.
    TAnimationControls(std::int32_t& currentFrame, QWidget* parent = nullptr);

    // What the controls ask of the window. Each is set by the window before the controls are used.
    struct THooks {
        std::function<void()> Redraw;
        // Play was ticked or unticked.
        std::function<void()> PlayChanged;
        // Named animations apply to the model held (player models only).
        std::function<bool()> NamedAnimations;
        // The ".aninc" entry behind a line of the animation-name list: first frame, number of frames, speed.
        std::function<bool(int index, int& firstFrame, int& numFrames, int& fps)> AnimationEntry;
        // An error of a handler (a number that is not one) goes to the window's error box.
        std::function<void(const std::function<void()>&)> Run;
    } Hooks;

    // The bars take the range of a model with this many frames, the current frame back to 0.
    void Reset(int frames);
    // After frames were removed: the bars take the new range and the current frame stays below it.
    void Clamp(int frames);

    void TimerFPSTimer();
    void eFPSChange();
    void cbPlayClick();
    void tbCurrentFrameChange();
    void tbStartFrameChange();
    void tbEndFrameChange();
    void cbAnimNameChange();

    // The playback clock: it fires only while enabled with an interval above 0.
    void SetTimerEnabled(bool enabled);
    bool TimerEnabled() const { return TimerEnabled_; }
    int TimerInterval() const { return TimerInterval_; }
    bool TimerRunning() const;
    // Stops the clock for good (the window is closing).
    void StopTimer();

    TFrameTrackBar* tbStartFrame = nullptr;
    TFrameTrackBar* tbCurrentFrame = nullptr;
    TFrameTrackBar* tbEndFrame = nullptr;
    QLabel* lStartFrame = nullptr;
    QLabel* lCurrentFrame = nullptr;
    QLabel* lEndFrame = nullptr;
    QComboBox* cbAnimName = nullptr;
    QCheckBox* cbPlay = nullptr;
    QCheckBox* cbLoop = nullptr;
    QLineEdit* eFPS = nullptr;
    TUpDown* udFPS = nullptr;
    QTimer* TimerFPS = nullptr;

  private:
    void SetTimerInterval(int interval);
    void UpdateTimer();
    void Run(const std::function<void()>& handler);

    std::int32_t& CurrentFrame;
    bool TimerEnabled_ = false;
    int TimerInterval_ = 50;
    bool SuspendFrameBarEvents_ = false;
};

} // namespace tarvel
