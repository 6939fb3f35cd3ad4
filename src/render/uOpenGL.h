// The OpenGL context of the view: a QOpenGLContext on the view's QWindow (compatibility profile,
// double-buffered RGBA 8/8/8 without alpha, depth 24, no stencil, vertical sync when offered), its default
// state, viewport and perspective projection, lights, background gradient, the multitexture entry points and
// the error report. It owns the texture manager and the camera.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include <QPointer>
#include <QWindow>

#include "math/u3DTypes.h"
#include "render/uCamera.h"
#include "render/uSkyBox.h"
#include "render/uTexture.h"

class QOpenGLContext;
class QSurfaceFormat;

namespace tarvel {

// A window rectangle in pixels, y growing downwards.
struct TViewRect {
    std::int32_t Left = 0;
    std::int32_t Top = 0;
    std::int32_t Right = 0;
    std::int32_t Bottom = 0;
};

// Error codes of ReportError.
constexpr std::int32_t glerrNoDevice = -1;
constexpr std::int32_t glerrNoPixelFormat = -2;
constexpr std::int32_t glerrSetPixelFormat = -3;
constexpr std::int32_t glerrNoContext = -4;
constexpr std::int32_t glerrNotCurrent = -5;
constexpr std::int32_t glerrNoTexture = -6;
constexpr std::int32_t glerrNoList = -7;

class TOGL {
  public:
    TCamera Camera;
    // The window the context draws into; null until initialised (and when that window is gone).
    QPointer<QWindow> WindowHandle;
    bool Active = false;
    bool FogEnabled = false;
    std::int32_t ViewWidth = 0;
    std::int32_t ViewHeight = 0;
    double FieldOfView;
    double NearPlane = 1.0;
    double FarPlane = 5000.0;
    std::int32_t SwapInterval = 1;
    std::int32_t MaxTextureUnits = -1;
    bool PixelProjection = false;
    TObjTexture Textures;
    // Owned by the context: its list and textures live in it.
    TSkyBox SkyBox{*this};

    // Shows an error message (caption, text); the window sets it. Unset: the message goes to the log.
    std::function<void(const std::string& caption, const std::string& text)> ShowError;
    // Called by PresentFrame with the finished frame still in the back buffer, just before the swap (frame
    // grabs: read the pixels here).
    std::function<void()> BeforeSwap;
    // Asks the application to end with the code; unset: QCoreApplication::exit(code).
    std::function<void(std::int32_t code)> RequestQuit;

    TOGL();
    ~TOGL();
    TOGL(const TOGL&) = delete;
    TOGL& operator=(const TOGL&) = delete;

    // The framebuffer the view window must be created with.
    static QSurfaceFormat RequestedFormat();
    static std::string ErrorText(std::int32_t code);

    QOpenGLContext* RenderContext() const { return Context_.get(); }

    bool IsActive();
    // Creates the context on the window (whose surface type must be OpenGL) and sets the default state;
    // nothing when already active. Failures are reported through ReportError.
    void InitializeOnWindow(QWindow* window);
    void Shutdown();
    // Makes the context current on its window; reports -5 and returns false when that fails.
    bool MakeCurrent();
    // Makes the context current without reporting a failure; false when there is none.
    bool MakeCurrentQuietly() { return EnsureCurrent(); }
    void PresentFrame();
    // Substring test on the GL extension string and the window system's extension string (GLX or EGL).
    bool HasExtension(const std::string& name);
    // Whether the window system lets the swap interval be set.
    bool HasSwapControl() const { return SwapControl_ != TSwapControl::None; }
    void SetSwapInterval(bool on);
    std::int32_t QueryMaxTextureUnits();
    void ResizeView(std::int32_t width, std::int32_t height);
    void ApplyProjection();
    void SetPixelProjection();
    void PushMatrices();
    void PopMatrices();
    void DrawGradient(TViewRect rect, TColor top, TColor bottom);
    void SetFog(std::int32_t mode, const float colour[4], std::int32_t hint, float start, float end,
                float density);
    void ReportError(std::int32_t code);
    void SetupLights(bool lighting);
    void SetDefaultState();

    // Multitexture. Without GL_ARB_multitexture only unit 0 exists: selecting it does nothing and its texture
    // coordinates go through glTexCoord2f.
    bool HasMultitexture() const { return ActiveTextureARB_ != nullptr && MultiTexCoord2fARB_ != nullptr; }
    // The units the model drawing may use: MaxTextureUnits, at least 1, and 1 without multitexture.
    std::int32_t UsableTextureUnits() const;
    void ActiveTexture(std::int32_t unit);
    void MultiTexCoord(std::int32_t unit, float s, float t);

  private:
    enum class TSwapControl { None, GLXEXT, GLXMESA, EGL };
    std::unique_ptr<QOpenGLContext> Context_;
    std::string WindowSystemExtensions_;
    TSwapControl SwapControl_ = TSwapControl::None;
    void (*ActiveTextureARB_)(unsigned int) = nullptr;
    void (*ClientActiveTextureARB_)(unsigned int) = nullptr;
    void (*MultiTexCoord2fARB_)(unsigned int, float, float) = nullptr;
    void (*MultiTexCoord2fvARB_)(unsigned int, const float*) = nullptr;

    void LoadExtensions();
    void ApplySwapInterval();
    // Makes the context current without reporting; false when there is none.
    bool EnsureCurrent();
};

} // namespace tarvel
