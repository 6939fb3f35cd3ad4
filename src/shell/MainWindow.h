// The main window TForm1. It owns the parts of the window and keeps the vocabulary every load and command
// shares: the model document (TModelDocument, which it follows), the one step that replaces the model
// (ReplaceModel), the page and menu sets, filling the pages, resetting the animation controls and the view,
// resolving resources and the status text. Everything else is a part of its own:
//   MainActions          every menu and action, from one table that decides which are enabled
//   pages/               one widget class per inspector page (General, Animation, Tags, Surfaces, Bones,
//                        View, Help)
//   AnimationControls    the frame bars, Play/Loop, FPS and the playback clock
//   commands/            the command groups (model files, MD3 editing, archives/skins/ShaderList, map import,
//                        view and settings); each connects its own actions
// TForm1's own member functions are spread over files by concern:
//   MainWindow.cpp           construction of the parts and their connections, following the document
//   MainWindowStartup.cpp    start-up checks, work folders, first showing, game folder, closing
//   MainWindowSettings.cpp   the settings file
//   MainWindowModel.cpp      the replace step every load ends with, page and menu sets, the pages filled
//   MainWindowView.cpp       every call into the view (OpenGL)
//   MainWindowResources.cpp  every call into the resource search
#pragma once

#include <QMainWindow>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "document/uLoadedModel.h"
#include "document/uModelDocument.h"
#include "export/uGltfExport.h"
#include "lod/uCollapseMap.h"
#include "mapimport/uMap.h"
#include "math/u3DTypes.h"
#include "models/uMD3.h"
#include "models/uMDM.h"
#include "models/uMDS.h"
#include "models/uMDX.h"
#include "models/uMS3D.h"
#include "render/uCamera.h"
#include "render/uOpenGL.h"
#include "resources/uQ3Shaders.h"
#include "resources/uResourceSearch.h"
#include "shell/Dialogs.h"

class QAction;
class QGroupBox;
class QLayout;
class QLockFile;
class QTabWidget;

namespace tarvel {

class TAnimationControls;
class TAnimationPage;
class TArchiveCommands;
class TBonesPage;
class TBusyCursor;
class TdlgPK3;
class TGeneralPage;
class TGLView;
class THelpPage;
class TLODCommands;
class TExportCommands;
class TMainActions;
class TMapImportCommands;
class TMD3EditCommands;
class TModelFileCommands;
class TPlayerModelCommands;
class TStatusBar;
class TSurfacesPage;
class TTagsPage;
class TViewCommands;
class TViewPage;

// The objects that live for the whole run, created before the window: the model, the OpenGL context (its
// window comes with the main window's first showing), the shader database and the resource search with its
// indexes, skin and ShaderList. Loads replace their content in place; they are never recreated.
struct TRunLongObjects {
    TMD3 CurrentMD3;
    TMDM CurrentMDM;
    TMDX CurrentMDX;
    // The ".aninc" animation list of the player model held.
    TANINC AnimationList;
    // The last MDS read (the model held is its conversion) and the last MilkShape model read.
    TMDS CurrentMDS;
    TMS3D CurrentMS3D;
    // Works out the level of detail of the player model held ("Calculate LOD").
    TCollapseMap CollapseMap;
    TOGL GLContext;
    TShaders Shaders;
    TResourceContext Resources;
    TLevelMap LevelMap;
    // The model the user has open, over the model objects above.
    TModelDocument Document{CurrentMD3, CurrentMDM, CurrentMDX, AnimationList, CurrentMDS};
};

struct TForm1Options {
    // The program's folder with a trailing "/". In the build tree or a portable copy, the "textures" folder,
    // the settings file and the work folder "tmp/" are found there.
    std::string ExeDir;
    // The program's file name; the settings file is this name with the extension ".ini".
    std::string ProgramFileName = "tarvel";
    // The data folder of an installed program (it holds "textures"), tried when "textures" is not beside the
    // program. Empty: none.
    std::string InstalledDataDir;
    // Where the settings file and the work folder go when they cannot stay beside the program (an installed
    // program, a read-only folder): empty means the user's configuration and cache folders for Tarvel.
    std::string UserConfigDir;
    std::string UserCacheDir;
    // Whether the program's folder can be written; unset: the folder is tested.
    std::optional<bool> ProgramFolderWritable;
    // Files to open once the window is first shown, as "Load From File..." opens them (the command line).
    std::vector<std::string> Files;
};

// Which way a model was opened. "Load From File..." (and the files given to the program, which open as it
// does) completes every load alike; the menu commands of the single kinds keep their own completions.
enum class TLoadPath : std::uint8_t { Menu, AnyFile };

// Where a model read came from.
struct TLoadOrigin {
    TModelSource Source = msDisk;
    // From disk: the file read (a player model read from two files: its mesh). From an archive: the entry.
    std::string File;
    // The map archive an entry came from.
    std::string MapArchive;
    TLoadPath Path = TLoadPath::Menu;
};

class TForm1 : public QMainWindow {
    Q_OBJECT
  public:
    TForm1(TRunLongObjects& objects, TDialogs& dialogs, const TForm1Options& options,
           QWidget* parent = nullptr);
    ~TForm1() override;

    // Non-zero when a start-up check failed: the program ends with this exit code without running.
    int HaltCode() const { return HaltCode_; }

    // ---- State -------------------------------------------------------------------------------------------
    TModelDocument& Model;
    TMD3& CurrentMD3;
    TMDM& CurrentMDM;
    TMDX& CurrentMDX;
    TModelKind& ModelKind = Model.Kind;
    TModelSource& ModelSource = Model.Source;
    std::string& ModelDir = Model.ModelDir;
    std::string ExeDir;
    // The folder holding "textures": the program's folder, or the installed data folder.
    std::string DataDir;
    // True when the settings file and the work folder are beside the program (the build tree, a portable
    // copy); otherwise they are in the user's configuration and cache folders.
    bool FilesBesideProgram = true;
    std::string GameDir;
    std::string TempDir;
    std::string SettingsFile;
    float Gamma = 1.0f;
    std::uint32_t SkyColorTop = DefaultSkyTopColor;
    std::uint32_t SkyColorBottom = DefaultSkyBottomColor;
    std::uint32_t ColorConvertColor = 0;
    std::int32_t CurrentFrame = 0;
    // Work running on a thread of its own while the window paints (an export); files dropped meanwhile are
    // opened once it is done.
    int WorkAside = 0;
    // The view: what a frame is drawn from, and the view state the mouse and the loads change.
    TViewScene ViewScene;
    TViewState ViewState;
    std::int32_t& CameraDistance = ViewState.CameraDistance;
    TVector& ModelRotation = ViewState.ModelRotation;
    TVector& ModelPosition = ViewState.ModelPosition;
    TVector& PivotOffset = ViewState.PivotOffset;
    TOGL& GLContext;
    TResourceContext& Resources;

    // ---- File dialogs (they keep their file names between uses) -------------------------------------------
    TFileDialog OpenDialog;         // MD3 models
    TFileDialog OpenDialogSequence; // several MD3 models at once
    TFileDialog SaveDialog;
    TFileDialog TagOpenDialog;
    TFileDialog AnyOpenDialog;
    TFileDialog MDMOpenDialog;
    TFileDialog MDXOpenDialog;
    TFileDialog MDSOpenDialog;
    TFileDialog MS3DOpenDialog;
    TFileDialog SkinOpenDialog;
    TFileDialog ShaderOpenDialog;
    TFileDialog MapOpenDialog;

    // ---- Parts -------------------------------------------------------------------------------------------
    TMainActions* Actions = nullptr;
    QGroupBox* gbModel = nullptr; // the model group: its caption names the model, "*" marks changes
    QTabWidget* PageControl = nullptr;
    TGeneralPage* tabGeneral = nullptr;
    TAnimationPage* tabAnimation = nullptr;
    TTagsPage* tabTags = nullptr;
    TSurfacesPage* tabSurfaces = nullptr;
    TBonesPage* tabBones = nullptr;
    TViewPage* tabView = nullptr;
    THelpPage* tabHelp = nullptr;
    TAnimationControls* AnimationControls = nullptr;
    TStatusBar* StatusBar1 = nullptr;
    // The PK3 browser, one instance shown per command.
    TdlgPK3* dlgPK3 = nullptr;

    // ---- Command groups ----------------------------------------------------------------------------------
    TModelFileCommands* ModelFileCommands = nullptr;
    TMD3EditCommands* MD3EditCommands = nullptr;
    TArchiveCommands* ArchiveCommands = nullptr;
    TMapImportCommands* MapImportCommands = nullptr;
    TViewCommands* ViewCommands = nullptr;
    TPlayerModelCommands* PlayerModelCommands = nullptr;
    TLODCommands* LODCommands = nullptr;
    TExportCommands* ExportCommands = nullptr;

    TDialogs& Dialogs() { return Dialogs_; }
    TRunLongObjects& Objects() { return Objects_; }

    // ---- Start-up, settings, closing (MainWindowStartup.cpp, MainWindowSettings.cpp) ----------------------
    // The steps of the window's first showing; showEvent runs them once.
    void FirstShow();
    void actionSettingsGamedirExecute();
    void LoadSettings();
    // Throws when the settings file cannot be written.
    void SaveSettings();
    void actionHelpExecute();
    // Opens files as "Load From File..." does, each by its extension (".pk3": the MD3 browser of that
    // archive, ".skin": the skin), models first, then animations, then skins; a file that cannot be read gets
    // the message the menu gives, and the next file is opened.
    void OpenFiles(const std::vector<std::string>& files);

    // ---- The steps every load shares, page and menu sets (MainWindowModel.cpp) -------------------------
    // Runs a load command: status cleared, playback paused and restored, the view drawn anew when it shows,
    // the busy cursor ended, also when an error leaves.
    void RunModelLoad(const std::function<void(TBusyCursor&)>& load);
    // The one step every load ends with: the model read replaces the model held (or the part of it that was
    // read), and the window follows. Nothing else takes a model over.
    void ReplaceModel(TLoadedModel& loaded, const TLoadOrigin& origin);
    // A menu command's load of one file: the file chosen in dialog, read as format, and the model replaced
    // when the read succeeded (the menu's refusals are silent).
    void LoadFromDialog(TFileDialog& dialog, TFileFormat format);
    // The completion every whole-model load shares: the pages of the model kind filled, file path and
    // caption, skin cleared, animation controls, view reset, resources resolved, status.
    void CompleteLoad(const std::string& filePath, const std::string& caption, const std::string& status);
    // The MDM reader's limit questions, asked with a Yes/No box titled "Confirmation".
    TLimitQuestion AskLimit();
    // What the readers need from the window: the limit questions, the player model held (for the partial
    // reads), where a map's textures are found and how a map's limit message is shown.
    TReadOptions ReadOptions();
    void PrepareLoad();
    void ModelTabsNone();
    void ModelTabsMD3();
    void ModelTabsMDM();
    void MenusMD3();
    void MenusMDM();
    void ShowHelpPage();
    void ShowModelPages();
    // The pages emptied, or showing the MD3 held.
    void ClearPanels();
    void FillMD3Panels();
    // The Bones page, the pivot list, the Surfaces page and the LOD group from the player model held.
    void FillMDMPanels();
    // The animation-name list from the ".aninc" entries held.
    void ShowAnimationNames();
    void ClearBonesTree();
    void PageControlChange();
    void ResetAnimationControls();
    // After frames were removed: the track bars take the new range and the current frame stays below it.
    void ClampAnimationControls();

    // ---- The view (MainWindowView.cpp) --------------------------------------------------------------------
    void Redraw();
    void RedrawIfViewShowing();
    void ResetView();
    void FitView();
    void cbTagPivotsChange();
    // The sky box follows the check mark of "Show SkyBox" once the sky box is built.
    void ApplySkyBoxEnabled();
    // "PrtScr": the model with its alpha mask into the next free screenshot file (only while the View page
    // is active). A file that cannot be written ends the command with the system's message.
    void TakeScreenshot();
    // Where screenshots go: the program's folder when it is writable, else "Tarvel" in the user's pictures.
    std::string ScreenshotFolder() const;
    // The picture file a texture of the view was made from; empty for none.
    std::string TextureFile(std::uint32_t texture) const;

    // ---- The resource search (MainWindowResources.cpp) ----------------------------------------------------
    void SetGameFolder(const std::string& gameDir);
    void BuildShaderListIndex();
    void ClearMapIndex();
    void BuildMapIndex();
    void ForgetMapArchive();
    void ResolveResources();
    void ClearSkin();
    void LoadSkin(const std::string& fileName, bool resolve);
    void PrepareArchiveBrowser();
    // The materials of the model's surfaces as the view shows them (for exports): the shader each surface was
    // resolved to and the picture file of its texture.
    std::vector<TGltfMaterial> ExportMaterials();

    // ---- Helpers shared by the commands -------------------------------------------------------------------
    QString StatusText() const;
    void SetStatus(const std::string& text);
    // The model group's caption: the model's name with one "*" per change (the document's).
    std::string ModelCaption() const;
    bool ViewPageShowing() const;
    // Runs a command; an error that escapes it (a file that cannot be opened, a conversion error) is shown in
    // the application's standard error box.
    void RunCommand(const std::function<void()>& command);
    // The action runs the command (through RunCommand) when it is triggered.
    void ConnectCommand(QAction* action, const std::function<void()>& command);
    // The swatches of the sky colours and of the colour tool.
    void UpdateSwatches();

  protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    // Files dropped onto the window are opened as by OpenFiles.
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

  private:
    TRunLongObjects& Objects_;
    TDialogs& Dialogs_;
    int HaltCode_ = 0;
    // The window's subscription to the document.
    TDocumentSubscription DocumentObserver_;
    bool FirstShowDone_ = false;
    // Held while the window uses its work folder, so that a second Tarvel running at the same time takes
    // another one instead of emptying this one.
    std::unique_ptr<QLockFile> WorkFolderLock_;
    // The files of the command line, opened at the end of the first showing.
    std::vector<std::string> StartFiles_;
    // Opens dropped files from the message loop, once no work runs aside.
    void OpenFilesLater(std::vector<std::string> files);
    bool ViewActive_ = false;
    // The OpenGL view inside the View page's view area (the container owns the window).
    TGLView* GLView_ = nullptr;
    QWidget* GLContainer_ = nullptr;
    // The shader object of each surface from the last resolution (what the view draws with).
    std::vector<std::int32_t> SurfaceObjects_;

    // MainWindow.cpp
    void CreatePages();
    void CreateCommandGroups();
    void ConnectControls();
    void SetupFileDialogs();
    // The window's controls write the document's switches, and the window follows the document.
    void FollowDocument();

    // MainWindowStartup.cpp
    void FormCreate(const TForm1Options& options);
    void FormClose();

    // MainWindowView.cpp
    void CreateGLView(QLayout* layout);
    void DestroyGLView();
    // Copies the window's switches and the current model into the scene the view draws.
    void SyncScene();
    bool GLViewEvent(QEvent* event);
    void InitializeView();
    void ShutdownView();
    void ResizeView();
    void ResetCamera();

    // MainWindowModel.cpp
    // After a part of the player model was taken over: the skeletal pages and menus, source disk, kind MDM.
    void SkeletalPartTaken();

    // MainWindowResources.cpp
    void RegisterTextureFolders();
    void ClearShaderIndexes();
    // The window's state as the resource search needs it, before each index build or resolution.
    void PrepareResources();
    // After a resolution: the surfaces' shader objects, the Surfaces page and the view.
    void ResolutionDone();
    // The ".aninc" entry behind a line of the animation-name list: first frame, number of frames, speed.
    bool AnimationEntry(int index, int& firstFrame, int& numFrames, int& fps) const;
};

} // namespace tarvel
