// Every call from the window into the resource search (shader-file indexes, shader database, skins,
// textures) is made from here.
#include <QComboBox>
#include <QLineEdit>
#include <QMetaObject>
#include <QSignalBlocker>
#include <QStatusBar>

#include <algorithm>
#include <atomic>
#include <memory>

#include "export/uGltfMaterials.h"
#include "io/FileExists.h"
#include "io/FileIO.h"
#include "resources/uEngineProfiles.h"
#include "resources/uEngineResolve.h"
#include "resources/uResolutionCompare.h"
#include "resources/uGameFileSystem.h"
#include "resources/uGameFolder.h"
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
    // Reads DataDir and TempDir as they stand at the call, so FormCreate calls it only after both
    // are set; a later change to either needs another call.
    TObjTexture& textures = GLContext.Textures;
    // Emptied first, so a repeated call replaces the folders instead of adding them twice.
    textures.SearchFolders.clear();
    for (const std::string& folder : {Folders_.DataDir + "textures/BG/", Folders_.DataDir + "textures/",
                                      Folders_.DataDir, Folders_.TempDir})
        textures.AddSearchFolder(folder);
}

// Copies the window's current state into the search context. SetGameFolder, BuildShaderListIndex,
// BuildMapIndex and ResolveResources call it first, so none of them works with the model, gamma or
// folders of an earlier call. The game, its indexes, the engine and mod choice and the skin are
// left as they are.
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
    // Both paths are set on every call, to an empty string when the source does not use them, so
    // an archive from an earlier model cannot linger.
    ctx.ArchiveFolder = Model.Source == msDisk ? std::string() : Model.ArchiveFolder;
    ctx.MapArchivePath = Model.Source == msMapArchive ? Model.MapArchive : std::string();
    ctx.ModelFileFolder = Model.ModelFileFolder();
    // The search blocks the window's thread while it runs, so the status bar is repainted at once
    // instead of waiting for the event loop.
    ctx.Status = [this](const std::string& text) {
        SetStatus(text);
        StatusBar1->repaint();
    };
}

// Runs from a TFinally in its callers, so it must cope with a result that an exception cut short.
void TForm1::ResolutionDone() {
    SurfaceObjects_ = Resources.Result.SurfaceObjects();
    // What the game itself would draw; advisory, so a failure only leaves the page without it.
    tabSurfaces->EngineAnswers.clear();
    if (Engine_ && Resources.Game && !Resources.GameDir.empty()) {
        tabSurfaces->EngineName = QString::fromLatin1(Engine_->Profile().DisplayName);
        try {
            tabSurfaces->EngineAnswers = CompareWithEngine(Resources, *Engine_);
        } catch (const std::exception&) {
            tabSurfaces->EngineAnswers.clear();
        }
    }
    tabSurfaces->ShowResolution();
    RedrawIfViewShowing();
}

// Callers may pass Folders_.GameDir itself, which is assigned further down; gameDir must not be
// read after that point as if it still held the requested path.
void TForm1::SetGameFolder(const std::string& gameDir) {
    PrepareResources();
    TakeGameChoice();
    {
        // An archive error leaves the resolution half done: the view and the page still follow what it holds.
        TFinally done([this] { ResolutionDone(); });
        // Mounting and indexing a large game run aside on a copy of the search's state, so the window keeps
        // drawing; the status line follows through queued calls, which stop counting once the work is back.
        TResourceContext work = Resources;
        // The copied pointers still lead to the window's own objects. They are cleared so the work
        // running aside cannot reach them while the window goes on drawing from them.
        work.Surfaces = nullptr;
        work.Database = nullptr;
        work.Textures = nullptr;
        // Shared because a queued call can be delivered after this function has returned, when a
        // plain local flag would be gone.
        const auto live = std::make_shared<std::atomic<bool>>(true);
        work.Status = [this, live](const std::string& text) {
            QMetaObject::invokeMethod(
                this,
                [this, live, text] {
                    // Runs on the window's thread, the same one that clears the flag, so a message
                    // delivered late is dropped and cannot overwrite the final counts.
                    if (*live) SetStatus(text);
                },
                Qt::QueuedConnection);
        };
        bool accepted = false;
        std::shared_ptr<const TEngineResolver> engine;
        // Covers the way out by an exception; the normal way clears the flag right after the work.
        TFinally stop([&live] { *live = false; });
        // The lambda holds references to locals, and the results are read just below, so RunAside
        // has to return only when the work is finished.
        RunAside([&work, &accepted, &engine, &gameDir] {
            accepted = tarvel::IndexGameFolder(work, gameDir);
            if (accepted) {
                // The resolver keeps a reference to the game; the window keeps both for as long as it uses
                // it.
                auto game = work.Game;
                // The deleter owns a share of the game and is destroyed only after it has deleted
                // the resolver, so the resolver's reference stays valid to the end.
                engine = std::shared_ptr<const TEngineResolver>(
                    new TEngineResolver(*game), [game](const TEngineResolver* r) { delete r; });
            }
        });
        *live = false;
        // Only the game's part of the indexes comes back; the map and ShaderList indexes in
        // Resources stay. This part, its counts and the warnings are taken even when the folder
        // was refused, while the game, its folder and the resolver change only when it was
        // accepted.
        Resources.Indexes.GameIndex = std::move(work.Indexes.GameIndex);
        Resources.Indexes.ShaderFileCount = work.Indexes.ShaderFileCount;
        Resources.Indexes.ShaderCount = work.Indexes.ShaderCount;
        Resources.GameWarnings = std::move(work.GameWarnings);
        if (accepted) {
            Resources.GameDir = work.GameDir;
            // The old resolver keeps its own share of the old game, so the game can be replaced
            // before Engine_ is.
            Resources.Game = std::move(work.Game);
            Engine_ = std::move(engine);
            Folders_.GameDir = Resources.GameDir;
            tabView->leGamePath->setText(FromUtf8(Folders_.GameDir));
            // The counts stay in the status line as the index build left them, until the resolution.
            SetStatus(
                "Total shaderfiles/shaders found: " + std::to_string(Resources.Indexes.ShaderFileCount) +
                " / " + std::to_string(Resources.Indexes.ShaderCount));
            // Back on the window's thread and on the real Resources, whose surfaces, shader
            // database and textures the copy had to do without.
            tarvel::ResolveResources(Resources);
        }
        dlgPK3->GameDir = Folders_.GameDir;
        dlgPK3->Game = Resources.Game;
    }
    // Comes after ResolutionDone, which ran when the block above closed. The mod list depends on
    // the folder now in Resources.
    ShowGameChoice();
    // A damaged archive or script is named, never a silent gap.
    if (!Resources.GameWarnings.empty()) {
        std::string text = Resources.GameWarnings.front();
        // With three warnings the line shows the first one followed by " (and 2 more)".
        if (Resources.GameWarnings.size() > 1)
            text += " (and " + std::to_string(Resources.GameWarnings.size() - 1) + " more)";
        SetStatus(text);
    }
}

// The mod box is read by position: 0, or -1 for no selection, means guess; 1 means the base folder
// alone; from 2 on the entry's data names the mod. Positions 0 and 1 both leave GameMod empty, so
// only GameModGuessed tells them apart.
void TForm1::TakeGameChoice() {
    const QString engine = tabView->cbGameEngine->currentData().toString();
    Resources.GameEngine = engine.isEmpty() ? nullptr : FindEngineProfile(ToUtf8(engine));
    const int mod = tabView->cbGameMod->currentIndex();
    Resources.GameModGuessed = mod <= 0;
    Resources.GameMod = mod <= 1 ? std::string() : ToUtf8(tabView->cbGameMod->currentData().toString());
}

void TForm1::ShowGameChoice() {
    {
        // Without the blocker, showing the choice would signal a change as if the user had made
        // one.
        const QSignalBlocker quiet(tabView->cbGameEngine);
        const int engine =
            Resources.GameEngine
                ? tabView->cbGameEngine->findData(QString::fromLatin1(Resources.GameEngine->Key))
                : 0;
        // findData gives -1 for a key that is not in the list; the first entry is shown then.
        tabView->cbGameEngine->setCurrentIndex(std::max(0, engine));
    }
    const std::vector<std::string> mods = Resources.GameDir.empty()
                                              ? std::vector<std::string>()
                                              : ListModFolders(Resources.GameDir, GameProfile(Resources));
    tabView->ShowMods(mods, Resources.GameModGuessed, Resources.GameMod);
}

// Null when neither the mounted game nor the user's choice names an engine, so callers must check.
const TModelLimits* TForm1::MapEngineLimits() const {
    if ((Resources.Game && Resources.Game->Profile()) || Resources.GameEngine)
        return &GameProfile(Resources).Limits;
    return nullptr;
}

void TForm1::GameChoiceChanged() {
    TakeGameChoice();
    // The choice has already been taken, so it is kept for the folder chosen later.
    if (Folders_.GameDir.empty()) return;
    TBusyCursor busy;
    busy.Start();
    SetGameFolder(Folders_.GameDir);
    UpdateMenus();
}

std::string TForm1::GameMarkerArchive() const {
    // FormCreate asks before any game is mounted; the profile then comes from the folder and the
    // chosen engine.
    const TEngineProfile* mounted = Resources.Game ? Resources.Game->Profile() : nullptr;
    return MarkerArchivePath(Folders_.GameDir,
                             mounted ? *mounted : GameFolderProfile(Folders_.GameDir, Resources.GameEngine));
}

void TForm1::BuildShaderListIndex() {
    Resources.ShaderList.Clear();
    for (const std::string& file : Model.ShaderList())
        Resources.ShaderList.Add(file);
    PrepareResources();
    TFinally done([this] { ResolutionDone(); });
    // The tarvel:: is needed: inside the class the bare name finds the member function, which
    // takes no arguments.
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

// Builds the index only. The page keeps its earlier result until ResolveResources runs.
void TForm1::BuildMapIndex() {
    PrepareResources();
    tarvel::BuildMapIndex(Resources);
}

// The path is held in three places. Clearing only the model's would leave the copy in Resources in
// use until the next PrepareResources. The map index is not touched; ClearMapIndex does that.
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
    // Valid indexes run from 0 to size - 1; on false the three outputs keep the caller's values.
    if (index < 0 || static_cast<std::size_t>(index) >= list.size()) return false;
    const TANINCFrame& a = list[static_cast<std::size_t>(index)];
    firstFrame = a.FirstFrame;
    numFrames = a.NumFrames;
    fps = a.FPS;
    return true;
}

void TForm1::LoadSkin(const std::string& fileName, bool resolve) {
    // The old skin goes first, so an empty or unresolved file name ends with no skin loaded.
    Resources.Skin.Clear();
    const std::string file = fileName.empty() ? std::string() : ResolveExistingFile(fileName);
    if (file.empty()) return;
    tabSurfaces->ShowSkinFile(ExtractFileName(file));
    Resources.Skin.LoadSkin(file);
    UpdateMenus();
    // With resolve false the surfaces keep the previous result until the caller runs
    // ResolveResources itself.
    if (resolve) ResolveResources();
}

std::vector<TGltfMaterial> TForm1::ExportMaterials() {
    IModelSurfaces* surfaces = Model.Surfaces();
    if (!surfaces) return {};
    // Uses the last resolution as it stands and does not start a new one. TextureFile turns a
    // texture id into its name, or an empty string for 0 or an id that is not loaded.
    return MaterialsOfResolution(*surfaces, Resources.Result, Objects_.Shaders,
                                 [this](std::uint32_t texture) { return TextureFile(texture); });
}

} // namespace tarvel
