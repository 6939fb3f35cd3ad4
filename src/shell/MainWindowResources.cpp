// Every call from the window into the resource search (shader-file indexes, shader database, skins,
// textures) is made from here.
#include <QComboBox>
#include <QLineEdit>
#include <QStatusBar>

#include "export/uGltfMaterials.h"
#include "io/FileExists.h"
#include "io/FileIO.h"
#include "shell/Controls.h"
#include "shell/MainActions.h"
#include "shell/MainWindow.h"
#include "shell/PK3Browser.h"
#include "shell/ShellScope.h"
#include "shell/TextConvert.h"
#include "shell/pages/SurfacesPage.h"
#include "shell/pages/ViewPage.h"

namespace tarvel {

// ---------------------------------------------------------------------------------------------------------------
// Resources

void TForm1::RegisterTextureFolders() {
    TObjTexture& textures = GLContext.Textures;
    textures.SearchFolders.clear();
    for (const std::string& folder : {Folders_.DataDir + "textures/BG/", Folders_.DataDir + "textures/",
                                      Folders_.DataDir, Folders_.TempDir})
        textures.AddSearchFolder(folder);
}

void TForm1::PrepareResources() {
    TResourceContext& ctx = Resources;
    ctx.TempDir = Folders_.TempDir;
    ctx.Gamma = Look_.Gamma;
    ctx.ModelKind = ModelKind;
    ctx.ModelSource = Model.Source;
    ctx.ModelDir = Model.ModelDir;
    ctx.Surfaces = Model.Surfaces();
    ctx.Database = &Objects_.Shaders;
    // Textures are created only while the context exists; before that the resolution still fills the lists.
    ctx.Textures = GLContext.IsActive() ? &GLContext.Textures : nullptr;
    GLContext.Textures.SetGamma(Look_.Gamma);
    ctx.ArchiveFolder = Model.Source == msDisk ? std::string() : Model.ArchiveFolder;
    ctx.MapArchivePath = Model.Source == msMapArchive ? Model.MapArchive : std::string();
    ctx.ModelFileFolder = Model.ModelFileFolder();
    ctx.Status = [this](const std::string& text) {
        SetStatus(text);
        StatusBar1->repaint();
    };
}

void TForm1::ResolutionDone() {
    SurfaceObjects_ = Resources.Result.SurfaceObjects();
    tabSurfaces->ShowResolution();
    RedrawIfViewShowing();
}

void TForm1::SetGameFolder(const std::string& gameDir) {
    PrepareResources();
    // An archive error leaves the resolution half done: the view and the page still follow what it holds.
    TFinally done([this] { ResolutionDone(); });
    const bool accepted = tarvel::SetGameFolder(Resources, gameDir);
    if (accepted) {
        Folders_.GameDir = Resources.GameDir;
        tabView->leGamePath->setText(FromUtf8(Folders_.GameDir));
    }
    dlgPK3->GameDir = Folders_.GameDir;
}

void TForm1::BuildShaderListIndex() {
    Resources.ShaderList.Clear();
    for (const std::string& file : Model.ShaderList())
        Resources.ShaderList.Add(file);
    PrepareResources();
    TFinally done([this] { ResolutionDone(); });
    tarvel::BuildShaderListIndex(Resources);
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
    Model.MapArchive.clear();
    Resources.MapArchivePath.clear();
}

void TForm1::ResolveResources() {
    PrepareResources();
    TFinally done([this] { ResolutionDone(); });
    tarvel::ResolveResources(Resources);
}

void TForm1::ClearSkin() {
    Resources.Skin.Clear();
    tabSurfaces->ClearSkinFields();
    UpdateMenus();
}

bool TForm1::AnimationEntry(int index, int& firstFrame, int& numFrames, int& fps) const {
    const std::vector<TANINCFrame>& list = Objects_.AnimationList.Frames;
    if (index < 0 || static_cast<std::size_t>(index) >= list.size()) return false;
    const TANINCFrame& a = list[static_cast<std::size_t>(index)];
    firstFrame = a.FirstFrame;
    numFrames = a.NumFrames;
    fps = a.FPS;
    return true;
}

void TForm1::LoadSkin(const std::string& fileName, bool resolve) {
    Resources.Skin.Clear();
    const std::string file = fileName.empty() ? std::string() : ResolveExistingFile(fileName);
    if (file.empty()) return;
    tabSurfaces->ShowSkinFile(ExtractFileName(file));
    Resources.Skin.LoadSkin(file);
    UpdateMenus();
    if (resolve) ResolveResources();
}

std::vector<TGltfMaterial> TForm1::ExportMaterials() {
    IModelSurfaces* surfaces = Model.Surfaces();
    if (!surfaces) return {};
    return MaterialsOfResolution(*surfaces, Resources.Result, Objects_.Shaders,
                                 [this](std::uint32_t texture) { return TextureFile(texture); });
}

} // namespace tarvel
