// The view window: a QWindow with the OpenGL surface of the context, embedded by the main window with
// QWidget::createWindowContainer. It creates the context when first exposed, draws only while exposed,
// redraws on expose and resize, and turns, moves and zooms the model with the mouse by the camera rules. The
// window fills Scene() (model, frame, switches, colours, hooks) and calls DrawView after its own changes.
#pragma once

#include <QWindow>

#include "render/uCamera.h"

namespace tarvel {

class TOGL;

class TGLView : public QWindow {
    Q_OBJECT
  public:
    explicit TGLView(TOGL& gl, QWindow* parent = nullptr);
    // A view drawing a scene and keeping a view state that its owner holds (both must outlive the view).
    TGLView(TOGL& gl, TViewScene& scene, TViewState& state, QWindow* parent = nullptr);
    // Shuts the context down when it draws into this window.
    ~TGLView() override;

    TOGL& Context() { return GL_; }
    TViewScene& Scene() { return Scene_; }
    TViewState& State() { return State_; }

    // Creates the context on this window (once), reads the texture units and places the camera at
    // (0, 0, CameraDistance) looking at the origin. True when the context is active.
    bool InitializeContext();
    // Draws one frame when the window is exposed and the context active.
    void DrawView();
    // Double click and loads: reset and fit (nothing with "Lock View"); draws when the model was fitted.
    void ResetView();
    void FitView();
    // The lighting switch: stores it and redraws when the view page is active.
    void SetLighting(bool on);
    // The tags switch: stores it; no redraw.
    void SetShowTags(bool on);

  signals:
    // The context was created (first expose); the window may now load the sky box and resolve textures.
    void contextInitialized();

  protected:
    void exposeEvent(QExposeEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

  private:
    TOGL& GL_;
    TViewScene OwnScene_;
    TViewState OwnState_;
    TViewScene& Scene_;
    TViewState& State_;
    bool Initialized_ = false;

    std::int32_t PixelWidth() const;
    std::int32_t PixelHeight() const;
};

} // namespace tarvel
