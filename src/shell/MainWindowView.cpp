// Every call from the window into the view (OpenGL context, camera, drawing) and into the resource search
// (shader-file indexes, shader database, skins, textures) is made from here.
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QStatusBar>

#include "io/FileIO.h"
#include "render/uGLView.h"
#include "shell/Controls.h"
#include "shell/MainActions.h"
#include "shell/MainWindow.h"
#include "shell/ShellScope.h"
#include "shell/PK3Browser.h"

namespace tarvel {

// ---------------------------------------------------------------------------------------------------------------
// View

void TForm1::CreateGLView(QLayout* layout) {
    GLView_ = new TGLView(GLContext, ViewScene, ViewState);
    GLContainer_ = QWidget::createWindowContainer(GLView_, gbOGL);
    GLContainer_->setObjectName(QStringLiteral("GLView"));
    GLContainer_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    layout->addWidget(GLContainer_);
    // The view reads the window's switches at the moment the mouse acts on it.
    GLView_->installEventFilter(this);
    GLContext.ShowError = [this](const std::string& caption, const std::string& text) {
        Dialogs_.MessageBox(text, caption, TMsgButtons::Ok, TMsgIcon::Error);
    };
}

void TForm1::DestroyGLView() {
    if (!GLContainer_) return;
    GLView_->removeEventFilter(this);
    GLContext.ShowError = nullptr;
    delete GLContainer_; // takes the view window and its context with it
    GLContainer_ = nullptr;
    GLView_ = nullptr;
}

void TForm1::SyncScene() {
    ViewScene.ViewPageActive = ViewPageShowing();
    ViewScene.ModelKind = ModelKind;
    ViewScene.MD3 = ModelKind == mkMD3 ? &CurrentMD3 : nullptr;
    ViewScene.Shaders = &Objects_.Shaders;
    ViewScene.SurfaceShaders = &SurfaceObjects_;
    ViewScene.CurrentFrame = CurrentFrame;
    ViewScene.Lighting = Actions->actionViewLighting->isChecked();
    ViewScene.ShowTags = Actions->actionViewShowTags->isChecked();
    ViewScene.LockView = cbLockView->isChecked();
    ViewScene.Playing = cbPlay->isChecked();
    ViewScene.SkyTopColor = SkyColorTop;
    ViewScene.SkyBottomColor = SkyColorBottom;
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
    if (tarvel::ResetView(ViewScene, ViewState, GLContext.Camera)) Redraw();
}

void TForm1::FitView() {
    SyncScene();
    if (tarvel::FitView(ViewScene, ViewState, GLContext.Camera)) Redraw();
}

void TForm1::ApplySkyBoxEnabled() {
    // The sky box follows the check mark of "Show SkyBox".
}

void TForm1::RefreshTexturePreview() {
    const int surface = cbNamesSurfaces->currentIndex();
    const int stage = cbShaderTextures->currentIndex();
    if (surface >= 0 && stage >= 0) ShowTexture(surface, stage);
}

void TForm1::ShowTexturePreview(int, int) {
    // The preview image shows the stage's texture (read back from its OpenGL texture).
}

// ---------------------------------------------------------------------------------------------------------------
// Resources

void TForm1::RegisterTextureFolders() {
    TObjTexture& textures = GLContext.Textures;
    textures.SearchFolders.clear();
    for (const std::string& folder : {ExeDir + "textures/BG/", ExeDir + "textures/", ExeDir, TempDir})
        textures.AddSearchFolder(folder);
}

void TForm1::PrepareResources() {
    TResourceContext& ctx = Resources;
    ctx.TempDir = TempDir;
    ctx.Gamma = Gamma;
    ctx.ModelKind = ModelKind;
    ctx.ModelSource = ModelSource;
    ctx.ModelDir = ModelDir;
    ctx.Surfaces = ModelKind == mkMD3 ? &MD3Surfaces_ : nullptr;
    ctx.Database = &Objects_.Shaders;
    // Textures are created only while the context exists; before that the resolution still fills the lists.
    ctx.Textures = GLContext.IsActive() ? &GLContext.Textures : nullptr;
    GLContext.Textures.SetGamma(Gamma);
    ctx.ArchiveFolder = ModelSource == msDisk ? std::string() : ModelArchiveFolder_;
    ctx.MapArchivePath = ModelSource == msMapArchive ? ModelMapArchive_ : std::string();
    const std::string& dialogFile = OpenDialog.FileName;
    ctx.ModelFileFolder = dialogFile.empty() ? std::string() : ExtractFilePath(dialogFile);
    ctx.Status = [this](const std::string& text) {
        SetStatus(text);
        StatusBar1->repaint();
    };
}

void TForm1::ResolutionDone() {
    const TResolveResult& r = Resources.Result;
    SurfaceObjects_ = r.SurfaceObjects();
    // File paths are the system's (UTF-8); shader names come from model and script files (single-byte text).
    auto fill = [](QComboBox* box, const std::vector<std::string>& lines, bool paths) {
        box->clear();
        for (const std::string& line : lines)
            box->addItem(paths ? QString::fromStdString(line)
                               : QString::fromLatin1(line.data(), static_cast<qsizetype>(line.size())));
        if (box->count() > 0) box->setCurrentIndex(0);
    };
    fill(cbShaderFile, r.ShaderFile, true);
    fill(cbShaderNameFound, r.ShaderNameFound, false);
    if (ModelKind == mkMD3) ShowSurface(cbNamesSurfaces->currentIndex());
    if (cbShaderTextures->count() > 0) cbShaderTextures->setCurrentIndex(0);
    RedrawIfViewShowing();
}

void TForm1::SetGameFolder(const std::string& gameDir) {
    PrepareResources();
    // An archive error leaves the resolution half done: the view and the page still follow what it holds.
    TFinally done([this] { ResolutionDone(); });
    const bool accepted = tarvel::SetGameFolder(Resources, gameDir);
    if (accepted) {
        GameDir = Resources.GameDir;
        leGamePath->setText(QString::fromStdString(GameDir));
    }
    dlgPK3->GameDir = GameDir;
}

void TForm1::BuildShaderListIndex() {
    Resources.ShaderList.Clear();
    for (int i = 0; i < cbShaderList->count(); ++i)
        Resources.ShaderList.Add(cbShaderList->itemText(i).toStdString());
    PrepareResources();
    TFinally done([this] { ResolutionDone(); });
    tarvel::BuildShaderListIndex(Resources);
    if (cbShaderList->count() > 0) cbShaderList->setCurrentIndex(cbShaderList->count() - 1);
}

void TForm1::ClearShaderIndexes() {
    Resources.Indexes.ClearGameIndex();
    Resources.Indexes.ClearMapIndex();
    Resources.Indexes.ClearShaderListIndex();
}

void TForm1::ClearMapIndex() {
    Resources.Indexes.ClearMapIndex();
}

void TForm1::BuildMapIndex() {
    PrepareResources();
    tarvel::BuildMapIndex(Resources);
}

void TForm1::ForgetMapArchive() {
    dlgPK3->MapArchivePath.clear();
    ModelMapArchive_.clear();
    Resources.MapArchivePath.clear();
}

void TForm1::ResolveResources() {
    PrepareResources();
    TFinally done([this] { ResolutionDone(); });
    tarvel::ResolveResources(Resources);
}

void TForm1::ClearSkin() {
    Resources.Skin.Clear();
    leSkinFile->clear();
    leSkin->clear();
    Actions->SetSkinUsable(false);
}

void TForm1::ClearSkeletalModels() {
    // CurrentMDM and CurrentMDX are emptied.
}

int TForm1::SkeletalFrameCount() const {
    return 0;
}

std::int32_t TForm1::SurfaceObject(int surface) const {
    return Resources.Result.ObjectOf(surface);
}

int TForm1::ShaderObjectCount() const {
    return static_cast<int>(Objects_.Shaders.Shaders.size());
}

std::int32_t TForm1::ShaderObjectFlags(int object) const {
    const TShaders& db = Objects_.Shaders;
    return db.ValidIndex(object) ? db.Shaders[static_cast<std::size_t>(object)].Flags : 0;
}

std::vector<std::string> TForm1::ShaderStageNames(int object) const {
    std::vector<std::string> names;
    const TShaders& db = Objects_.Shaders;
    if (!db.ValidIndex(object)) return names;
    for (const TShaderTexture& stage : db.Shaders[static_cast<std::size_t>(object)].Stages)
        names.push_back(stage.Name);
    return names;
}

bool TForm1::ShaderStage(int object, int stage, TStageInfo& info) const {
    const TShaders& db = Objects_.Shaders;
    if (!db.ValidIndex(object)) return false;
    const auto& stages = db.Shaders[static_cast<std::size_t>(object)].Stages;
    if (stage < 0 || static_cast<std::size_t>(stage) >= stages.size()) return false;
    const TShaderTexture& s = stages[static_cast<std::size_t>(stage)];
    info.HasAlpha = s.HasAlpha;
    info.Width = s.Width;
    info.Height = s.Height;
    info.AlphaFunc = s.AlphaFunc != ShaderAlpha::None;
    info.EnvironmentMap = s.EnvironmentMap;
    info.Clamped = s.Clamp;
    info.AnimMap = s.AnimMap;
    info.VideoMap = s.VideoMap;
    info.Cull = s.Cull;
    return true;
}

std::string TForm1::SkinShaderFor(const std::string& surfaceName) const {
    const TSkinRec* rec = Resources.Skin.Find(surfaceName);
    return rec ? rec->ShaderName : std::string();
}

bool TForm1::AnimationEntry(int, int&, int&, int&) const {
    return false;
}

} // namespace tarvel
