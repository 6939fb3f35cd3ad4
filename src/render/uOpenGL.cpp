#include "render/uOpenGL.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QOpenGLContext>
#include <QSurfaceFormat>
#include <QWindow>
#include <QtGui/qguiapplication_platform.h>
#include <QtGui/qopenglcontext_platform.h>

#include <cstring>

#include <GL/gl.h>
#include <GL/glu.h>

#include "math/uCalc.h"

namespace tarvel {

#ifndef GL_MAX_TEXTURE_UNITS_ARB
#define GL_MAX_TEXTURE_UNITS_ARB 0x84E2
#endif
#ifndef GL_TEXTURE0_ARB
#define GL_TEXTURE0_ARB 0x84C0
#endif
#ifndef GL_LIGHT_MODEL_COLOR_CONTROL
#define GL_LIGHT_MODEL_COLOR_CONTROL 0x81F8
#endif
#ifndef GL_SEPARATE_SPECULAR_COLOR
#define GL_SEPARATE_SPECULAR_COLOR 0x81FA
#endif

namespace {

// Window-system entry points, resolved through the context.
using TGLXQueryExtensionsString = const char* (*)(Display*, int);
using TGLXSwapIntervalEXT = void (*)(Display*, unsigned long, int);
using TGLXSwapIntervalMESA = int (*)(unsigned int);
using TEGLQueryString = const char* (*)(void*, int);
using TEGLSwapInterval = unsigned int (*)(void*, int);
constexpr int EGL_EXTENSIONS_NAME = 0x3055;

template <typename F> F Resolve(QOpenGLContext& ctx, const char* name) {
    return reinterpret_cast<F>(ctx.getProcAddress(name));
}

Display* X11Display() {
    if (auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr)
        return x11->display();
    return nullptr;
}

} // namespace

TOGL::TOGL() : FieldOfView(static_cast<double>(ViewAngle(5000.0f, 5000.0f))) {
    Textures.MakeContextCurrent = [this] { return EnsureCurrent(); };
}

TOGL::~TOGL() {
    Shutdown();
    Textures.MakeContextCurrent = nullptr;
}

QSurfaceFormat TOGL::RequestedFormat() {
    QSurfaceFormat f;
    f.setRenderableType(QSurfaceFormat::OpenGL);
    f.setProfile(QSurfaceFormat::CompatibilityProfile);
    f.setSwapBehavior(QSurfaceFormat::DoubleBuffer);
    f.setRedBufferSize(8);
    f.setGreenBufferSize(8);
    f.setBlueBufferSize(8);
    f.setAlphaBufferSize(0);
    f.setDepthBufferSize(24);
    f.setStencilBufferSize(0);
    f.setSwapInterval(1);
    return f;
}

std::string TOGL::ErrorText(std::int32_t code) {
    switch (code) {
    case glerrNoDevice:
        return "The device-context could not be determined";
    case glerrNoPixelFormat:
        return "The pixel-format could not be determined.";
    case glerrSetPixelFormat:
        return "The pixel-format could not be set.";
    case glerrNoContext:
        return "The render-context could not be made.";
    case glerrNotCurrent:
        return "The render-context could not be made current.";
    case glerrNoTexture:
        return "A texture could not be created.";
    case glerrNoList:
        return "A compiled list could not be created";
    default:
        return "OpenGL Error";
    }
}

void TOGL::ReportError(std::int32_t code) {
    const std::string text = ErrorText(code);
    if (ShowError)
        ShowError("OpenGL Error", text);
    else
        qCritical("OpenGL Error: %s", text.c_str());
    if (code == glerrNoTexture) return;
    if (RequestQuit)
        RequestQuit(code);
    else
        QCoreApplication::exit(code);
}

bool TOGL::IsActive() {
    Active = WindowHandle != nullptr && WindowHandle->handle() != nullptr && Context_ != nullptr;
    return Active;
}

bool TOGL::EnsureCurrent() {
    if (!Context_ || !WindowHandle || !WindowHandle->handle()) return false;
    if (QOpenGLContext::currentContext() == Context_.get() && Context_->surface() == WindowHandle.data())
        return true;
    return Context_->makeCurrent(WindowHandle);
}

void TOGL::InitializeOnWindow(QWindow* window) {
    if (IsActive()) return;
    if (!window) {
        ReportError(glerrNoDevice);
        return;
    }
    WindowHandle = window;
    const qreal ratio = window->devicePixelRatio();
    ViewWidth = static_cast<std::int32_t>(window->width() * ratio);
    ViewHeight = static_cast<std::int32_t>(window->height() * ratio);
    // The window's framebuffer is chosen when its native window is created.
    if (window->surfaceType() != QSurface::OpenGLSurface) {
        if (window->handle())
            ReportError(glerrNoPixelFormat);
        else
            window->setSurfaceType(QSurface::OpenGLSurface);
    }
    if (!window->handle()) {
        window->setFormat(RequestedFormat());
        window->create();
    }
    if (!window->handle()) ReportError(glerrSetPixelFormat);

    auto context = std::make_unique<QOpenGLContext>();
    QSurfaceFormat format = RequestedFormat();
    format.setSwapInterval(SwapInterval);
    context->setFormat(format);
    if (!context->create()) {
        ReportError(glerrNoContext);
        return;
    }
    Context_ = std::move(context);
    if (!window->handle() || !Context_->makeCurrent(window)) {
        ReportError(glerrNotCurrent);
        return;
    }
    LoadExtensions();
    SetDefaultState();
}

void TOGL::Shutdown() {
    SkyBox.ReleaseSky();
    // Without a window the textures went with the context; the list is emptied all the same.
    Textures.DeleteAllTextures();
    if (IsActive()) Context_->doneCurrent();
    Context_.reset();
    ActiveTextureARB_ = nullptr;
    ClientActiveTextureARB_ = nullptr;
    MultiTexCoord2fARB_ = nullptr;
    MultiTexCoord2fvARB_ = nullptr;
    SwapControl_ = TSwapControl::None;
    WindowSystemExtensions_.clear();
    Active = false;
}

bool TOGL::MakeCurrent() {
    if (!IsActive() || !Context_->makeCurrent(WindowHandle)) {
        ReportError(glerrNotCurrent);
        return false;
    }
    return true;
}

void TOGL::PresentFrame() {
    if (!IsActive() || !WindowHandle->isExposed()) return;
    if (BeforeSwap) BeforeSwap();
    Context_->swapBuffers(WindowHandle);
}

bool TOGL::HasExtension(const std::string& name) {
    if (!Context_ || QOpenGLContext::currentContext() != Context_.get()) return false;
    const auto* ext = reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS));
    if (ext && std::strstr(ext, name.c_str())) return true;
    return WindowSystemExtensions_.find(name) != std::string::npos;
}

void TOGL::LoadExtensions() {
    // The window system's extensions: where the swap interval can be set.
    if (auto* egl = Context_->nativeInterface<QNativeInterface::QEGLContext>()) {
        if (auto query = Resolve<TEGLQueryString>(*Context_, "eglQueryString")) {
            const char* s = query(egl->display(), EGL_EXTENSIONS_NAME);
            WindowSystemExtensions_ = s ? s : "";
        }
        // eglSwapInterval is part of EGL itself.
        if (Resolve<TEGLSwapInterval>(*Context_, "eglSwapInterval")) SwapControl_ = TSwapControl::EGL;
    } else if (Context_->nativeInterface<QNativeInterface::QGLXContext>()) {
        Display* dpy = X11Display();
        auto query = Resolve<TGLXQueryExtensionsString>(*Context_, "glXQueryExtensionsString");
        if (dpy && query) {
            // Qt's X connection serves one screen; its extensions are those of screen 0.
            const char* s = query(dpy, 0);
            WindowSystemExtensions_ = s ? s : "";
        }
        if (HasExtension("GLX_EXT_swap_control"))
            SwapControl_ = TSwapControl::GLXEXT;
        else if (HasExtension("GLX_MESA_swap_control"))
            SwapControl_ = TSwapControl::GLXMESA;
    }

    if (HasExtension("GL_ARB_multitexture")) {
        ClientActiveTextureARB_ = Resolve<void (*)(unsigned int)>(*Context_, "glClientActiveTextureARB");
        ActiveTextureARB_ = Resolve<void (*)(unsigned int)>(*Context_, "glActiveTextureARB");
        MultiTexCoord2fARB_ =
            Resolve<void (*)(unsigned int, float, float)>(*Context_, "glMultiTexCoord2fARB");
        if (!MultiTexCoord2fARB_)
            MultiTexCoord2fARB_ =
                Resolve<void (*)(unsigned int, float, float)>(*Context_, "glMultiTexCoord2f");
        MultiTexCoord2fvARB_ =
            Resolve<void (*)(unsigned int, const float*)>(*Context_, "glMultiTexCoord2fvARB");
    }
}

void TOGL::ApplySwapInterval() {
    if (!EnsureCurrent()) return;
    switch (SwapControl_) {
    case TSwapControl::GLXEXT:
        if (auto f = Resolve<TGLXSwapIntervalEXT>(*Context_, "glXSwapIntervalEXT"))
            if (Display* dpy = X11Display()) f(dpy, WindowHandle->winId(), SwapInterval);
        break;
    case TSwapControl::GLXMESA:
        if (auto f = Resolve<TGLXSwapIntervalMESA>(*Context_, "glXSwapIntervalMESA"))
            f(static_cast<unsigned int>(SwapInterval));
        break;
    case TSwapControl::EGL:
        if (auto* egl = Context_->nativeInterface<QNativeInterface::QEGLContext>())
            if (auto f = Resolve<TEGLSwapInterval>(*Context_, "eglSwapInterval"))
                f(egl->display(), SwapInterval);
        break;
    case TSwapControl::None:
        break;
    }
}

void TOGL::SetSwapInterval(bool on) {
    if (SwapControl_ == TSwapControl::None) return;
    SwapInterval = on ? 1 : 0;
    ApplySwapInterval();
}

std::int32_t TOGL::QueryMaxTextureUnits() {
    if (!IsActive() || !EnsureCurrent()) return -1;
    GLint units = 0;
    glGetIntegerv(GL_MAX_TEXTURE_UNITS_ARB, &units);
    MaxTextureUnits = units;
    return MaxTextureUnits;
}

std::int32_t TOGL::UsableTextureUnits() const {
    if (!HasMultitexture() || MaxTextureUnits < 1) return 1;
    return MaxTextureUnits;
}

void TOGL::ActiveTexture(std::int32_t unit) {
    if (ActiveTextureARB_) ActiveTextureARB_(static_cast<unsigned int>(GL_TEXTURE0_ARB + unit));
}

void TOGL::MultiTexCoord(std::int32_t unit, float s, float t) {
    if (MultiTexCoord2fARB_)
        MultiTexCoord2fARB_(static_cast<unsigned int>(GL_TEXTURE0_ARB + unit), s, t);
    else if (unit == 0)
        glTexCoord2f(s, t);
}

void TOGL::ResizeView(std::int32_t width, std::int32_t height) {
    if (width == ViewWidth && height == ViewHeight) return;
    ViewWidth = width;
    ViewHeight = height;
    ApplyProjection();
}

void TOGL::ApplyProjection() {
    if (!IsActive() || !EnsureCurrent()) return;
    glViewport(0, 0, ViewWidth, ViewHeight);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    gluPerspective(FieldOfView, static_cast<double>(ViewWidth) / static_cast<double>(ViewHeight), NearPlane,
                   FarPlane);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    PixelProjection = false;
}

void TOGL::SetPixelProjection() {
    if (!IsActive() || !EnsureCurrent()) return;
    glViewport(0, 0, ViewWidth, ViewHeight);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(0, ViewWidth, 0, ViewHeight, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    PixelProjection = true;
}

void TOGL::PushMatrices() {
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
}

void TOGL::PopMatrices() {
    glMatrixMode(GL_MODELVIEW);
    glPopMatrix();
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
}

void TOGL::DrawGradient(TViewRect rect, TColor top, TColor bottom) {
    if (rect.Left > rect.Right) std::swap(rect.Left, rect.Right);
    if (rect.Top > rect.Bottom) std::swap(rect.Top, rect.Bottom);
    float tr, tg, tb, br, bg, bb;
    ColorToFloats(top, tr, tg, tb);
    ColorToFloats(bottom, br, bg, bb);

    PushMatrices();
    if (!PixelProjection) SetPixelProjection();
    glFrontFace(GL_CW);
    glCullFace(GL_BACK);
    glEnable(GL_CULL_FACE);
    glPolygonMode(GL_FRONT, GL_FILL);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_LIGHTING);
    glDisable(GL_TEXTURE_2D);
    glDisable(GL_BLEND);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);

    const auto h = static_cast<float>(ViewHeight);
    const auto l = static_cast<float>(rect.Left);
    const auto r = static_cast<float>(rect.Right);
    const auto t = h - static_cast<float>(rect.Top);
    const auto b = h - static_cast<float>(rect.Bottom);
    glBegin(GL_QUADS);
    glColor3f(br, bg, bb);
    glVertex2f(l, b);
    glColor3f(tr, tg, tb);
    glVertex2f(l, t);
    glColor3f(tr, tg, tb);
    glVertex2f(r, t);
    glColor3f(br, bg, bb);
    glVertex2f(r, b);
    glEnd();
    PopMatrices();
}

void TOGL::SetFog(std::int32_t mode, const float colour[4], std::int32_t hint, float start, float end,
                  float density) {
    if (!IsActive() || !EnsureCurrent()) return;
    glHint(GL_FOG_HINT, static_cast<GLenum>(hint));
    glFogf(GL_FOG_DENSITY, density);
    glFogf(GL_FOG_START, start);
    glFogf(GL_FOG_END, end);
    glFogfv(GL_FOG_COLOR, colour);
    glFogi(GL_FOG_MODE, mode);
}

void TOGL::SetupLights(bool lighting) {
    static const GLfloat specular[] = {0.2f, 0.2f, 0.2f, 1.0f};
    static const GLfloat ambient[] = {0.2f, 0.2f, 0.2f, 1.0f};
    static const GLfloat white[] = {1.0f, 1.0f, 1.0f, 0.0f};
    static const GLfloat light0[] = {0.0f, 6000.0f, 0.0f, 1.0f};
    static const GLfloat light1[] = {-6000.0f, -6000.0f, 6000.0f, 1.0f};
    glShadeModel(GL_SMOOTH);
    glMaterialfv(GL_FRONT, GL_SPECULAR, specular);
    glMaterialf(GL_FRONT, GL_SHININESS, 16.0f);
    glLightModeli(GL_LIGHT_MODEL_LOCAL_VIEWER, 0);
    glLightModelfv(GL_LIGHT_MODEL_AMBIENT, ambient);
    glLightModeli(GL_LIGHT_MODEL_COLOR_CONTROL, GL_SEPARATE_SPECULAR_COLOR);
    glLightfv(GL_LIGHT0, GL_POSITION, light0);
    glLightfv(GL_LIGHT0, GL_DIFFUSE, white);
    glLightfv(GL_LIGHT0, GL_SPECULAR, white);
    glLightfv(GL_LIGHT0, GL_AMBIENT, ambient);
    glLightfv(GL_LIGHT1, GL_POSITION, light1);
    glLightfv(GL_LIGHT1, GL_DIFFUSE, white);
    glLightfv(GL_LIGHT1, GL_SPECULAR, white);
    glLightfv(GL_LIGHT1, GL_AMBIENT, ambient);
    glEnable(GL_LIGHT0);
    glEnable(GL_LIGHT1);
    if (lighting)
        glEnable(GL_LIGHTING);
    else
        glDisable(GL_LIGHTING);
}

void TOGL::SetDefaultState() {
    if (!IsActive() || !EnsureCurrent()) return;
    SetSwapInterval(SwapInterval != 0);
    QueryMaxTextureUnits();
    ApplyProjection();
    static const float fogColour[] = {1.0f, 1.0f, 1.0f, 1.0f};
    SetFog(GL_LINEAR, fogColour, GL_FASTEST, 1000.0f, 5000.0f, 0.3f);
    if (FogEnabled)
        glEnable(GL_FOG);
    else
        glDisable(GL_FOG);
    glDepthFunc(GL_LESS);
    glDepthRange(0.0, 1.0);
    glDepthMask(GL_TRUE);
    glEnable(GL_DEPTH_TEST);
    glFrontFace(GL_CCW);
    glCullFace(GL_BACK);
    glEnable(GL_CULL_FACE);
    glPolygonMode(GL_FRONT, GL_FILL);
    glDisable(GL_POLYGON_OFFSET_FILL);
    glClearDepth(1.0);
    glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_FALSE);
    glDrawBuffer(GL_FRONT_AND_BACK);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glDrawBuffer(GL_BACK);
    glHint(GL_POINT_SMOOTH_HINT, GL_NICEST);
    glHint(GL_LINE_SMOOTH_HINT, GL_NICEST);
    glHint(GL_POLYGON_SMOOTH_HINT, GL_NICEST);
    glHint(GL_PERSPECTIVE_CORRECTION_HINT, GL_NICEST);
    glDisable(GL_NORMALIZE);
    glShadeModel(GL_SMOOTH);
    glDisable(GL_DITHER);
    glDisable(GL_BLEND);
    glTexGeni(GL_S, GL_TEXTURE_GEN_MODE, GL_SPHERE_MAP);
    glTexGeni(GL_T, GL_TEXTURE_GEN_MODE, GL_SPHERE_MAP);
    glDisable(GL_TEXTURE_GEN_S);
    glDisable(GL_TEXTURE_GEN_T);
    PresentFrame();
}

} // namespace tarvel
