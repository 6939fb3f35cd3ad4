// Every call from the window into the view (OpenGL context, camera, drawing) is made from here.
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QStandardPaths>
#include <QStatusBar>

#include <unistd.h>

#include "images/uScreenshotFile.h"
#include "io/FileExists.h"
#include "io/FileIO.h"
#include "render/uDrawMDM.h"
#include "render/uGLView.h"
#include "render/uScreenshot.h"
#include "shell/Controls.h"
#include "shell/MainActions.h"
#include "shell/MainWindow.h"
#include "shell/AnimationControls.h"
#include "shell/TextConvert.h"
#include "shell/pages/LODGroup.h"
#include "shell/pages/SurfacesPage.h"
#include "shell/pages/ViewPage.h"

namespace tarvel {

// ---------------------------------------------------------------------------------------------------------------
// View

void TForm1::CreateGLView(QLayout* layout) {
    GLView_ = new TGLView(GLContext, ViewScene_, ViewState_);
    GLContainer_ = QWidget::createWindowContainer(GLView_, tabView->gbOGL);
    GLContainer_->setObjectName(QStringLiteral("GLView"));
    GLContainer_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    layout->addWidget(GLContainer_);
    // The view reads the window's switches at the moment the mouse acts on it.
    GLView_->installEventFilter(this);
    GLContext.ShowError = [this](const std::string& caption, const std::string& text) {
        Dialogs_.MessageBox(text, caption, TMsgButtons::Ok, TMsgIcon::Error);
    };
    ViewScene_.SkyBoxShown = [this] { return GLContext.SkyBox.Shown(); };
    ViewScene_.DrawSkyBox = [this] { GLContext.SkyBox.DrawSky(GLContext.Camera); };
    tabSurfaces->ReadTexture = [this](std::uint32_t texture, bool withAlpha, std::int32_t& width,
                                      std::int32_t& height, std::vector<std::uint8_t>& pixels) {
        return GLContext.Textures.ReadTexture(texture, withAlpha, width, height, pixels);
    };
}

void TForm1::DestroyGLView() {
    if (!GLContainer_) return;
    GLView_->removeEventFilter(this);
    GLContext.ShowError = nullptr;
    ViewScene_.SkyBoxShown = nullptr;
    ViewScene_.DrawSkyBox = nullptr;
    tabSurfaces->ReadTexture = nullptr;
    delete GLContainer_; // takes the view window and its context with it
    GLContainer_ = nullptr;
    GLView_ = nullptr;
}

namespace {

// The models a frame of the view is drawn from.
void FillScene(TModelDocument& doc, TViewScene& scene) {
    scene.ModelKind = doc.Kind;
    scene.MD3 = nullptr;
    scene.MDM = nullptr;
    scene.MDX = nullptr;
    switch (doc.Kind) {
    case mkMD3:
        scene.MD3 = &doc.MD3;
        break;
    case mkMDM:
    case mkMDS:
        scene.MDM = &doc.MDM;
        scene.MDX = &doc.MDX;
        break;
    case mkNone:
        break;
    }
}

} // namespace

void TForm1::SyncScene() {
    ViewScene_.ViewPageActive = ViewPageShowing();
    FillScene(Model, ViewScene_);
    ViewScene_.Shaders = &Objects_.Shaders;
    ViewScene_.SurfaceShaders = &SurfaceObjects_;
    ViewScene_.CurrentFrame = CurrentFrame_;
    const TViewSwitches& view = Model.View();
    ViewScene_.Lighting = view.Lighting;
    ViewScene_.ShowTags = view.ShowTags;
    ViewScene_.ShowSkeleton = view.ShowSkeleton;
    ViewScene_.LODEnabled = view.LODEnabled;
    ViewScene_.SkeletalPivot = view.SkeletalPivot;
    ViewScene_.LockView = view.LockView;
    ViewScene_.Playing = Model.Playing();
    ViewScene_.SkyTopColor = Look_.SkyColorTop;
    ViewScene_.SkyBottomColor = Look_.SkyColorBottom;
}

bool TForm1::GLViewEvent(QEvent* event) {
    switch (event->type()) {
    case QEvent::MouseMove:
    case QEvent::MouseButtonDblClick:
    case QEvent::Wheel:
    case QEvent::Expose:
    case QEvent::Resize:
        SyncScene();
        break;
    default:
        break;
    }
    return false;
}

void TForm1::InitializeView() {
    // Context on the view, its texture units, the camera at (0, 0, CameraDistance) looking at the origin, the
    // lights.
    if (!GLView_) return;
    SyncScene();
    GLView_->InitializeContext();
    ViewActive_ = GLContext.IsActive();
    // The sky box: the six faces of "sky" from the texture folders; it follows "Show SkyBox" when they load.
    if (ViewActive_) GLContext.SkyBox.LoadSky(DefaultSkyName);
    ApplySkyBoxEnabled();
}

void TForm1::ShutdownView() {
    GLContext.Shutdown();
    ViewActive_ = false;
}

void TForm1::Redraw() {
    SyncScene();
    if (GLView_) GLView_->DrawView();
}

void TForm1::RedrawIfViewShowing() {
    if (ViewPageShowing()) Redraw();
}

void TForm1::ResizeView() {
    // The view window follows gbOGL through its layout and sets its viewport itself; the form draws anew.
    if (GLContext.IsActive()) Redraw();
}

void TForm1::ResetCamera() {
    GLContext.Camera.Reset();
}

void TForm1::ResetView() {
    SyncScene();
    if (tarvel::ResetView(ViewScene_, ViewState_, GLContext.Camera)) Redraw();
}

void TForm1::FitView() {
    SyncScene();
    if (tarvel::FitView(ViewScene_, ViewState_, GLContext.Camera)) Redraw();
}

void TForm1::ApplySkyBoxEnabled() {
    GLContext.SkyBox.SetEnabled(Actions_->actionViewShowSkyBox->isChecked());
}

std::string TForm1::ScreenshotFolder() const {
    // Beside the program when its files are kept there (the build tree, a portable copy); an installed
    // program writes into the user's pictures folder.
    if (Folders_.FilesBesideProgram && !Folders_.ExeDir.empty() && access(Folders_.ExeDir.c_str(), W_OK) == 0)
        return Folders_.ExeDir;
    QString pictures = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    if (pictures.isEmpty()) pictures = QDir::homePath();
    const QString folder = pictures + QStringLiteral("/Tarvel");
    QDir().mkpath(folder);
    return WithTrailingSeparator(ToUtf8(folder));
}

void TForm1::TakeScreenshot() {
    if (!ViewPageShowing() || !GLContext.IsActive()) return;
    SyncScene();
    TScreenshotPixels shot;
    if (!CaptureScreenshot(GLContext, ViewScene_, ViewState_, shot)) return;
    const std::string folder = ScreenshotFolder();
    std::string name, error;
    if (!SaveScreenshot(folder, shot.Width, shot.Height, shot.Bgra, name, error))
        throw EFileError("Cannot create file \"" + JoinPath(folder, name) + "\". " + error);
    // Beside the program the bare name says where it is; elsewhere the whole path does.
    SetStatus("Screenshot saved into file: " + (folder == Folders_.ExeDir ? name : JoinPath(folder, name)));
}

void TForm1::cbTagPivotsChange() {
    if (!Model.View().LockView) {
        ModelRotation = TVector{};
        ModelPosition = TVector{};
        if (ModelKind == mkMD3) {
            const THeader& h = CurrentMD3.Header;
            const int p = Model.View().SkeletalPivot;
            if (p >= 0 && p < h.NumTags && static_cast<std::size_t>(p) < h.Tags.size()) {
                const TVector& o = h.Tags[static_cast<std::size_t>(p)].Origin;
                PivotOffset = TVector{-o.X, -o.Y, -o.Z};
            } else {
                PivotOffset = TVector{};
            }
        } else if (IsSkeletal(ModelKind)) {
            SyncScene();
            UpdateSkeletalPivot(ViewScene_, ViewState_);
        }
    }
    StatusBar1->setFocus();
    Redraw();
}

std::string TForm1::TextureFile(std::uint32_t texture) const {
    if (texture == 0) return {};
    for (const TLoadedTexture& t : GLContext.Textures.LoadedTextures)
        if (t.TextureId == texture) return t.Name;
    return {};
}

} // namespace tarvel
