// The main window TForm1. Its member functions are spread over several files by concern:
//   Unit1.cpp              construction of the controls and menus, small shared helpers
//   Unit1Startup.cpp       start-up checks, work folders, first showing, game folder, closing
//   Unit1Settings.cpp      the settings file and the mirrored menu items and check boxes
//   Unit1FileCommands.cpp  the current model and its file commands, page and menu sets, the Help page
//   Unit1Panels.cpp        the inspector pages (General, Animation, Tags, Surfaces, pivot list)
//   Unit1EditCommands.cpp  the MD3 editing commands and the tag controls
//   Unit1Animation.cpp     the animation controls and the playback timer
//   Unit1View.cpp          every call into the view and the resource search, in one place
#pragma once

#include <QMainWindow>

#include <array>
#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "math/u3DTypes.h"
#include "models/uMD3.h"
#include "mapimport/uMap.h"
#include "render/uCamera.h"
#include "render/uOpenGL.h"
#include "resources/uModelSurfaces.h"
#include "resources/uQ3Shaders.h"
#include "resources/uResourceSearch.h"
#include "shell/Dialogs.h"

class QAction;
class QActionGroup;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLayout;
class QLineEdit;
class QMenu;
class QPlainTextEdit;
class QPushButton;
class QSlider;
class QSpinBox;
class QTabWidget;
class QTimer;
class QTreeWidget;

namespace tarvel {
class TFrameTrackBar;
class TGLView;
class TMainActions;
class TdlgPK3;
class TBusyCursor;
class TStatusBar;
class TUpDown;

// The objects that live for the whole run, created before the window: the model, the OpenGL context (its
// window comes with the main window's first showing), the shader database and the resource search with its
// indexes, skin and ShaderList. Loads replace their content in place; they are never recreated.
struct TRunLongObjects {
    TMD3 CurrentMD3;
    TOGL GLContext;
    TShaders Shaders;
    TResourceContext Resources;
    TLevelMap LevelMap;
};

struct TForm1Options {
    // The program's folder with a trailing "/": the "textures" folder, the settings file and the work folder
    // "tmp/" are found there.
    std::string ExeDir;
    // The program's file name; the settings file is this name with the extension ".ini".
    std::string ProgramFileName = "tarvel";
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
    TMD3& CurrentMD3;
    TModelKind ModelKind = mkNone;
    TModelSource ModelSource = msNone;
    std::string ExeDir;
    std::string GameDir;
    std::string TempDir;
    std::string ModelDir;
    std::string SettingsFile;
    float Gamma = 1.0f;
    std::uint32_t SkyColorTop = 13339492;
    std::uint32_t SkyColorBottom = 15780518;
    std::uint32_t ColorConvertColor = 0;
    std::int32_t CurrentFrame = 0;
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

    // ---- Menus and actions (every action under its name) ------------------------------------------------
    TMainActions* Actions = nullptr;

    // ---- Controls -----------------------------------------------------------------------------------------
    QGroupBox* gbModel = nullptr; // the model group: its caption names the model, "*" marks changes
    QTabWidget* PageControl = nullptr;
    QWidget* tabGeneral = nullptr;
    QWidget* tabAnimation = nullptr;
    QWidget* tabTags = nullptr;
    QWidget* tabSurfaces = nullptr;
    QWidget* tabBones = nullptr;
    QWidget* tabView = nullptr;
    QWidget* tabHelp = nullptr;
    TStatusBar* StatusBar1 = nullptr;

    // General
    QLineEdit* leName = nullptr;
    QLineEdit* leHeaderIdent = nullptr;
    QLineEdit* leVersion = nullptr;
    QLineEdit* leHeaderName = nullptr;
    QLineEdit* leHeaderFlags = nullptr;

    // Animation
    QLineEdit* leNumFrames = nullptr;
    QComboBox* cbNamesFrames = nullptr;
    QComboBox* cbBBMinFrames = nullptr;
    QComboBox* cbBBMaxFrames = nullptr;
    QComboBox* cbOriginFrames = nullptr;
    QComboBox* cbRadiusFrames = nullptr;
    QGroupBox* gbCopyFrames = nullptr;

    // Tags
    QLineEdit* leNumTags = nullptr;
    QComboBox* cbNamesTags = nullptr;
    QComboBox* cbTagFrameNr = nullptr;
    QComboBox* cbTagOrigins = nullptr;
    QComboBox* cbTagAxis = nullptr;
    QGroupBox* gbAddTags = nullptr;
    QPushButton* bTagFilename = nullptr;
    QLineEdit* leTagFilename = nullptr;
    QGroupBox* gbTagManually = nullptr;
    QLineEdit* leTagName = nullptr;
    QLineEdit* leTagOriginX = nullptr;
    QLineEdit* leTagOriginY = nullptr;
    QLineEdit* leTagOriginZ = nullptr;
    QPushButton* bTagAddManually = nullptr;

    // Surfaces
    QComboBox* cbNamesSurfaces = nullptr;
    QLineEdit* leNumSurfaces = nullptr;
    QComboBox* cbNamesShaders = nullptr;
    QLineEdit* leNumShaders = nullptr;
    QLineEdit* leNumVerts = nullptr;
    QLineEdit* leNumTriangles = nullptr;
    QLineEdit* leSurfaceFlags = nullptr;
    QComboBox* cbShaderFile = nullptr;
    QComboBox* cbShaderNameFound = nullptr;
    QComboBox* cbShaderTextures = nullptr;
    QLabel* lNumTextures = nullptr;
    QLineEdit* leTextureDimensions = nullptr;
    QCheckBox* cbHasAlpha = nullptr;
    QWidget* pShaderProps = nullptr;
    QLineEdit* leCull = nullptr;
    QCheckBox* cbAlphaFunc = nullptr;
    QCheckBox* cbEnvironmentMap = nullptr;
    QCheckBox* cbClamped = nullptr;
    QCheckBox* cbAnimMap = nullptr;
    QCheckBox* cbVideoMap = nullptr;
    QLineEdit* leSkinFile = nullptr;
    QLineEdit* leSkin = nullptr;
    QPushButton* bSkinLoad = nullptr;
    QPushButton* bSkinLoadFromGame = nullptr;
    QPushButton* bSkinClear = nullptr;
    QComboBox* cbShaderList = nullptr;
    QPushButton* bShaderListAdd = nullptr;
    QPushButton* bShaderListClear = nullptr;
    QLabel* img3DView = nullptr;
    QCheckBox* cbAlphaPreview = nullptr;
    // Resource indicators: where the selected surface's shader and texture were found.
    QLabel* shapeSkinFile = nullptr;
    QLabel* shapeSkinShaderlist = nullptr;
    QLabel* shapeShaderlistIn = nullptr;
    QLabel* shapeShaderlistOut = nullptr;
    QLabel* shapeShaderlistShader = nullptr;
    QLabel* shapeShaderlistTexture = nullptr;
    QLabel* shapeShaderlist = nullptr;
    QLabel* shapeSkinShader = nullptr;
    QLabel* shapeSkinTexture = nullptr;
    QLabel* shapeShaderFile = nullptr;
    QLabel* shapeShaderFileIn = nullptr;
    QLabel* shapeShaderFileOut = nullptr;
    QLabel* shapeShaderTexture = nullptr;
    QLabel* shapeTextureFile = nullptr;
    QLabel* shapeSurfaceShader = nullptr;

    // Bones
    QTreeWidget* tvBones = nullptr;

    // View
    QWidget* gbOGL = nullptr; // the view area
    QComboBox* cbTagPivots = nullptr;
    QCheckBox* cbLightingEnabled = nullptr;
    QCheckBox* cbShowTags = nullptr;
    QCheckBox* cbShowSkeleton = nullptr;
    QCheckBox* cbLockView = nullptr;
    QPushButton* bPrtScr = nullptr;
    QGroupBox* gbLOD = nullptr;
    QLabel* tLODpresence = nullptr;
    QCheckBox* cbLODEnabled = nullptr;
    QSpinBox* seLODSurfaceNr = nullptr;
    QLabel* tLODSurfacename = nullptr;
    QSlider* tbLODMinimum = nullptr;
    QLineEdit* leGamePath = nullptr;
    QPushButton* bSelectGamePath = nullptr;
    QCheckBox* cbConfirmChanges = nullptr;
    QCheckBox* cbCleanup = nullptr;

    // Animation controls (under the view)
    QGroupBox* gbAnimationControls = nullptr;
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

    // Help
    QPlainTextEdit* MemoHelp = nullptr;

    // ---- Start-up, settings, closing (Unit1Startup.cpp, Unit1Settings.cpp)
    // --------------------------------- The steps of the window's first showing; showEvent runs them once.
    void FirstShow();
    void actionSettingsGamedirExecute();
    void LoadSettings();
    // Throws EFileError when the settings file cannot be created.
    void SaveSettings();
    // fromBox: the check box was clicked (it then gives its state to the menu item); otherwise the menu item
    // was chosen (its check mark is inverted, and the check box copies it).
    void actionSettingsConfirmchangesExecute(bool fromBox);
    void actionSettingsCleanupExecute(bool fromBox);
    void actionViewLightingExecute(bool fromBox);
    void actionViewShowTagsExecute(bool fromBox);
    void actionViewShowSkeletonExecute();
    void actionViewAlphaPreviewExecute(bool fromBox);
    void actionViewShowSkyBoxExecute();
    void GammaItemExecute(int item);
    void actionSkyColorExecute(bool top);
    void actionToolsColorConvertExecute();

    // ---- Current model and file commands (Unit1FileCommands.cpp) ------------------------------------------
    void actionFileLoadExecute();
    void actionFileLoadfrompk3Execute();
    void actionFileLoadfrommappk3Execute();
    void actionFileImportMapAsMD3Execute();
    void actionFileSelectSkinExecute();
    void actionFileSelectSkinfrompk3Execute();
    void actionFileClearSkinExecute();
    void actionModelSkinpermanentExecute();
    void actionFileAddtoshaderlistExecute();
    void actionFileClearshaderlistExecute();
    void actionFileSaveAsExecute();
    void actionModelClearExecute();
    void actionFileExitExecute();
    void actionHelpExecute();
    void ModelTabsNone();
    void ModelTabsMD3();
    void ModelTabsMDM();
    void MenusMD3();
    void MenusMDM();
    void ShowHelpPage();
    void ShowModelPages();

    // ---- Inspector pages (Unit1Panels.cpp) ----------------------------------------------------------------
    void ClearPanels();
    void FillMD3Panels();
    void ShowSurface(int surface);
    void ShowTexture(int surface, int stage);
    void ShowResourceIndicators(std::int32_t flags);
    void cbFramesChange(QComboBox* sender);
    void cbTagSelectorChange();
    void cbTagLinesChange(QComboBox* sender);
    void cbNamesSurfacesChange();
    void cbShaderTexturesChange();
    // The shader name of the selected surface, typed (confirmed) or chosen.
    void ApplyShaderName(const std::string& text);
    void cbTagPivotsChange();
    void PageControlChange();

    // ---- MD3 editing (Unit1EditCommands.cpp) --------------------------------------------------------------
    void actionFileAddframeExecute();
    void actionFileAddframesExecute();
    void AppendFramesFromFile(bool allFrames);
    void actionFileAddframesequenceExecute();
    void actionModelDeleteframeExecute();
    void actionModelMD3ScaleExecute();
    void bTagFilenameClick();
    void bTagAddManuallyClick();

    // ---- Animation controls (Unit1Animation.cpp) ----------------------------------------------------------
    void ResetAnimationControls();
    // After frames were removed: the track bars take the new range and the current frame stays below it.
    void ClampAnimationControls();
    void TimerFPSTimer();
    void eFPSChange();
    void cbPlayClick();
    void tbCurrentFrameChange();
    void tbStartFrameChange();
    void tbEndFrameChange();
    void cbAnimNameChange();
    // The playback clock: it fires only while enabled with an interval above 0.
    bool TimerEnabled() const { return TimerEnabled_; }
    int TimerInterval() const { return TimerInterval_; }
    bool TimerRunning() const;

    // ---- Helpers shared by the commands -------------------------------------------------------------------
    QString StatusText() const;
    void SetStatus(const std::string& text);
    std::string ModelCaption() const;
    void SetModelCaption(const std::string& caption);
    // Appends "*" to the model group's caption.
    void MarkModelChanged();
    bool ViewPageShowing() const;
    // Runs a command; an error that escapes it (a file that cannot be opened, a conversion error) is shown in
    // the application's standard error box.
    void RunCommand(const std::function<void()>& command);

  protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    TRunLongObjects& Objects_;
    TDialogs& Dialogs_;
    int HaltCode_ = 0;
    bool FirstShowDone_ = false;
    bool ViewActive_ = false;
    bool TimerEnabled_ = false;
    int TimerInterval_ = 50;
    bool SuspendFrameBarEvents_ = false;
    // The OpenGL view inside gbOGL (the container owns the window).
    TGLView* GLView_ = nullptr;
    QWidget* GLContainer_ = nullptr;
    // The PK3 browser, one instance shown per command.
    TdlgPK3* dlgPK3 = nullptr;
    // The current model's surfaces as the resource search sees them.
    TMD3Surfaces MD3Surfaces_{Objects_.CurrentMD3};
    // The archive folder of the entry an archive model came from, and the map archive of a model from one.
    std::string ModelArchiveFolder_;
    std::string ModelMapArchive_;
    // The shader object of each surface from the last resolution (what the view draws with).
    std::vector<std::int32_t> SurfaceObjects_;

    // Unit1.cpp
    void CreatePages();
    QWidget* CreateGeneralPage();
    QWidget* CreateAnimationPage();
    QWidget* CreateTagsPage();
    QWidget* CreateSurfacesPage();
    QWidget* CreateBonesPage();
    QWidget* CreateViewPage();
    QWidget* CreateHelpPage();
    QWidget* CreateAnimationControls();
    void NameControls();
    void ConnectControls();
    std::vector<QLabel*> ResourceIndicators() const;
    void UpdateSwatches();

    // Unit1Startup.cpp
    void FormCreate(const TForm1Options& options);
    void FormClose();

    // Unit1FileCommands.cpp: the steps every load shares.
    // Runs a load command: status cleared, playback paused and restored, the view drawn anew when it shows,
    // the busy cursor ended, also when an error leaves. nameDialog (optional) gets its file name back unless
    // the command sets replaced.
    void RunModelLoad(TFileDialog* nameDialog, const std::function<void(TBusyCursor&, bool& replaced)>& load);
    // A model read into its own object replaces the current MD3: preparation, MD3 pages and menus.
    void TakeOverMD3(TMD3& loaded);
    // The completion every MD3 load shares: panels, file path and caption, skin cleared, animation controls,
    // view reset, resources resolved, status.
    void CompleteMD3Load(const std::string& filePath, const std::string& caption, const std::string& status);
    void PrepareLoad();
    void ClearBonesTree();

    // Unit1Animation.cpp
    void SetTimerEnabled(bool enabled);
    void SetTimerInterval(int interval);
    void UpdateTimer();

    // Unit1ResourceCommands.cpp
    void PrepareArchiveBrowser();
    void LoadMD3FromArchive(bool mapArchive);
    void LoadMD3FromArchive(bool mapArchive, TBusyCursor& busy, bool& replaced);
    // Unit1MapImport.cpp
    void ImportMap(TBusyCursor& busy);
    void LoadSkin(const std::string& fileName, bool resolve);

    // Unit1View.cpp: calls into the view (OpenGL) and the resource search. Each is the single place where the
    // window reaches that part of the system.
    void CreateGLView(QLayout* layout);
    void DestroyGLView();
    // Copies the window's switches and the current model into the scene the view draws.
    void SyncScene();
    bool GLViewEvent(QEvent* event);
    void InitializeView();
    void ShutdownView();
    void Redraw();
    void RedrawIfViewShowing();
    void ResizeView();
    void ResetCamera();
    void ResetView();
    void FitView();
    void RegisterTextureFolders();
    void SetGameFolder(const std::string& gameDir);
    void BuildShaderListIndex();
    void ClearShaderIndexes();
    void ClearMapIndex();
    void BuildMapIndex();
    void ForgetMapArchive();
    void ResolveResources();
    // The window's state as the resource search needs it, before each index build or resolution.
    void PrepareResources();
    // After a resolution: the surfaces' shader objects, the shader-file and found-shader lists, the Surfaces
    // page and the view.
    void ResolutionDone();
    // The shader object the last resolution gave the surface; -1 for none.
    std::int32_t SurfaceObject(int surface) const;
    void ClearSkin();
    void ClearSkeletalModels();
    // Frames of the skeletal animation (CurrentMDX) for the animation controls.
    int SkeletalFrameCount() const;
    void ApplySkyBoxEnabled();
    void RefreshTexturePreview();
    // The shader database as the Surfaces page reads it.
    int ShaderObjectCount() const;
    std::int32_t ShaderObjectFlags(int object) const;
    std::vector<std::string> ShaderStageNames(int object) const;
    struct TStageInfo {
        bool HasAlpha = false;
        int Width = 0;
        int Height = 0;
        bool AlphaFunc = false;
        bool EnvironmentMap = false;
        bool Clamped = false;
        bool AnimMap = false;
        bool VideoMap = false;
        int Cull = 0;
    };
    bool ShaderStage(int object, int stage, TStageInfo& info) const;
    void ShowTexturePreview(int surface, int stage);
    std::string SkinShaderFor(const std::string& surfaceName) const;
    // The ".aninc" entry behind a line of the animation-name list: first frame, number of frames, speed.
    bool AnimationEntry(int index, int& firstFrame, int& numFrames, int& fps) const;
};

} // namespace tarvel
