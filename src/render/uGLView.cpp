#include "render/uGLView.h"

#include <QExposeEvent>
#include <QMouseEvent>
#include <QResizeEvent>
#include <QWheelEvent>
#include <cmath>

#include "render/uOpenGL.h"

namespace tarvel {

TGLView::TGLView(TOGL& gl, QWindow* parent) : TGLView(gl, OwnScene_, OwnState_, parent) {}

TGLView::TGLView(TOGL& gl, TViewScene& scene, TViewState& state, QWindow* parent)
    : QWindow(parent), GL_(gl), Scene_(scene), State_(state) {
    setSurfaceType(QSurface::OpenGLSurface);
    setFormat(TOGL::RequestedFormat());
}

TGLView::~TGLView() {
    if (GL_.WindowHandle == this) GL_.Shutdown();
}

std::int32_t TGLView::PixelWidth() const {
    return static_cast<std::int32_t>(std::lround(width() * devicePixelRatio()));
}

std::int32_t TGLView::PixelHeight() const {
    return static_cast<std::int32_t>(std::lround(height() * devicePixelRatio()));
}

bool TGLView::InitializeContext() {
    if (Initialized_) return GL_.IsActive();
    Initialized_ = true;
    GL_.InitializeOnWindow(this);
    if (!GL_.IsActive()) return false;
    GL_.QueryMaxTextureUnits();
    GL_.Camera.Position = {0.0f, 0.0f, static_cast<float>(State_.CameraDistance)};
    GL_.Camera.ViewPoint = {0.0f, 0.0f, 0.0f};
    if (GL_.MakeCurrent()) GL_.SetupLights(Scene_.Lighting);
    emit contextInitialized();
    return true;
}

void TGLView::DrawView() {
    if (!isExposed() || !GL_.IsActive() || GL_.WindowHandle != this) return;
    tarvel::DrawView(GL_, Scene_, State_);
}

void TGLView::ResetView() {
    if (tarvel::ResetView(Scene_, State_, GL_.Camera)) DrawView();
}

void TGLView::FitView() {
    if (tarvel::FitView(Scene_, State_, GL_.Camera)) DrawView();
}

void TGLView::SetLighting(bool on) {
    Scene_.Lighting = on;
    if (Scene_.ViewPageActive) DrawView();
}

void TGLView::SetShowTags(bool on) {
    Scene_.ShowTags = on;
}

void TGLView::exposeEvent(QExposeEvent*) {
    if (!isExposed()) return;
    if (!Initialized_) InitializeContext();
    GL_.ResizeView(PixelWidth(), PixelHeight());
    DrawView();
}

void TGLView::resizeEvent(QResizeEvent*) {
    if (!GL_.IsActive() || GL_.WindowHandle != this) return;
    GL_.ResizeView(PixelWidth(), PixelHeight());
    DrawView();
}

void TGLView::mouseMoveEvent(QMouseEvent* event) {
    const QPointF p = event->position();
    TMouseInput input;
    input.Left = event->buttons().testFlag(Qt::LeftButton);
    input.Right = event->buttons().testFlag(Qt::RightButton);
    input.Shift = event->modifiers().testFlag(Qt::ShiftModifier);
    input.Ctrl = event->modifiers().testFlag(Qt::ControlModifier);
    if (ViewMouseMove(Scene_, State_, GL_.Camera, static_cast<std::int32_t>(std::floor(p.x())),
                      static_cast<std::int32_t>(std::floor(p.y())), input))
        DrawView();
}

void TGLView::mouseDoubleClickEvent(QMouseEvent*) {
    ResetView();
}

void TGLView::wheelEvent(QWheelEvent* event) {
    const int delta = event->angleDelta().y();
    if (delta == 0) {
        event->ignore();
        return;
    }
    const QPointF p = event->position();
    const bool inside = p.x() > 0 && p.x() < width() && p.y() > 0 && p.y() < height();
    if (ViewMouseWheel(Scene_, State_, GL_.Camera, delta < 0, inside)) {
        DrawView();
        event->accept();
    } else {
        event->ignore();
    }
}

} // namespace tarvel
