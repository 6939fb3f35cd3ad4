// Start-up checks, work folders, the first showing of the window, the game folder and closing.
#include "shell/MainActions.h"
#include "shell/MainWindow.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QGroupBox>
#include <QLineEdit>
#include <QLockFile>
#include <QMenu>
#include <QTabWidget>
#include <QTimer>

#include <clocale>
#include <utility>

#include "io/FileIO.h"
#include "resources/uGameFolder.h"
#include "shell/AnimationControls.h"
#include "shell/Controls.h"
#include "shell/TextConvert.h"
#include "shell/pages/AnimationPage.h"
#include "shell/pages/BonesPage.h"
#include "shell/pages/GeneralPage.h"
#include "shell/pages/SurfacesPage.h"
#include "shell/pages/TagsPage.h"
#include "shell/pages/ViewPage.h"
#include "shell/ShellScope.h"
#include "shell/Platform.h"

namespace tarvel {

namespace {

// The first of "tmp/", "tmp-2/", ... below folder that no other running Tarvel holds; lock holds it from now
// on (a lock file beside the folder, released when the program ends, also when it crashed). "tmp/" when no
// lock can be taken at all (a folder that cannot be written).
std::string ClaimWorkFolder(const std::string& folder, std::unique_ptr<QLockFile>& lock) {
    lock.reset();
    for (int n = 1; n <= 99; ++n) {
        const std::string name = n == 1 ? std::string("tmp") : "tmp-" + std::to_string(n);
        auto candidate = std::make_unique<QLockFile>(FromUtf8(folder + name + ".lock"));
        if (candidate->tryLock(0)) {
            lock = std::move(candidate);
            return folder + name + "/";
        }
        if (candidate->error() != QLockFile::LockFailedError) break; // no lock file can be made here
    }
    return folder + "tmp/";
}

} // namespace

void TForm1::FormCreate(const TForm1Options& options) {
    // 1. "." is the decimal separator of every number the program formats or parses (the number helpers never
    //    look at the locale; the C library and Qt are told as well).
    std::setlocale(LC_NUMERIC, "C");
    QLocale::setDefault(QLocale::c());

    // 2. The program needs its "textures": beside it (the build tree, a portable copy) or in the installed
    //    data folder.
    Folders_.ExeDir = IncludeTrailingPathDelimiter(options.ExeDir);
    Folders_.DataDir = Folders_.ExeDir;
    if (!DirectoryExists(Folders_.ExeDir + "textures")) {
        const std::string installed = CleanFolderPath(options.InstalledDataDir);
        if (!installed.empty() && DirectoryExists(installed + "textures")) {
            Folders_.DataDir = installed;
        } else {
            Dialogs_.ShowMessage(
                "This application is not installed correctly.\nCopy the .exe and the subdirectory "
                "\"textures\" into its own directory");
            // The remaining steps still run; the program ends instead of running its message loop.
            HaltCode_ = 1;
        }
    }
    // The settings file and the work folder stay beside a program that keeps its data there and may write
    // there; an installed program (or one in a read-only folder) keeps them in the user's folders.
    const bool writable = options.ProgramFolderWritable.value_or(IsFolderWritable(Folders_.ExeDir));
    Folders_.FilesBesideProgram = Folders_.DataDir == Folders_.ExeDir && writable;
    auto folderFor = [this](const std::string& given, std::string (*standard)()) {
        if (Folders_.FilesBesideProgram) return Folders_.ExeDir;
        return given.empty() ? standard() : IncludeTrailingPathDelimiter(given);
    };
    const std::string settingsFolder = folderFor(options.UserConfigDir, UserConfigFolder);
    const std::string workFolder = folderFor(options.UserCacheDir, UserCacheFolder);
    StartFiles_ = options.Files;

    // 3. Defaults.
    Folders_.GameDir.clear();
    Model.ModelDir.clear();
    Look_.Gamma = 1.0f;
    Look_.SkyColorTop = DefaultSkyTopColor;
    Look_.SkyColorBottom = DefaultSkyBottomColor;

    // 4. The settings file. A copy that used to keep its settings beside it (a portable copy whose folder has
    //    become read-only) reads them from there until it has written its own.
    const std::string settingsName = ChangeFileExt(options.ProgramFileName, ".ini");
    Folders_.SettingsFile = Folders_.ExeDir + settingsName;
    if (Folders_.FilesBesideProgram || FileExists(settingsFolder + settingsName) ||
        !FileExists(Folders_.SettingsFile))
        Folders_.SettingsFile = settingsFolder + settingsName;
    LoadSettings();
    Folders_.SettingsFile = settingsFolder + settingsName;

    // 5. The game archive must not be locked by another program (the game itself).
    if (!Folders_.GameDir.empty() && IsFileLocked(GameMarkerArchive())) {
        Dialogs_.ShowMessage(
            "The game-files are already in use by another application.\nThis tool will halt..");
        HaltCode_ = 1;
        return;
    }

    // 6.
    Look_.ColorConvertColor = 0;
    UpdateSwatches();

    // 7. The work folder is emptied at every start. A second Tarvel running at the same time (a file manager
    //    starts one per file opened) works in a folder of its own: "tmp-2/", "tmp-3/", ...
    Folders_.TempDir = ClaimWorkFolder(workFolder, WorkFolderLock_);
    if (!DirectoryExists(Folders_.TempDir)) ForceDirectories(Folders_.TempDir);
    EmptyFolder(Folders_.TempDir);
    if (!DirectoryExists(Folders_.TempDir + "tmpmap")) ForceDirectories(Folders_.TempDir + "tmpmap");

    // 8.
    Model.Source = msNone;
    ModelKind = mkNone;

    // 9.
    BuildShaderListIndex();

    // 10.
    CurrentFrame_ = 0;
    CameraDistance = 500;
    ModelRotation = TVector{};
    ModelPosition = TVector{};
    PivotOffset = TVector{};

    // 11. Pages and groups hidden until a model asks for them.
    for (QWidget* page :
         std::initializer_list<QWidget*>{tabGeneral, tabAnimation, tabTags, tabSurfaces, tabBones})
        PageControl_->setTabVisible(PageControl_->indexOf(page), false);
    tabAnimation->gbCopyFrames->setVisible(false);
    tabAnimation->gbCopyFrames->setEnabled(false);
    tabTags->gbAddTags->setVisible(false);
    tabTags->gbAddTags->setEnabled(false);
    AnimationControls_->tbCurrentFrame->SetSelEnd(AnimationControls_->tbEndFrame->value());
    for (QLabel* shape : tabSurfaces->ResourceIndicators())
        shape->setVisible(false);
    tabSurfaces->img3DView->setVisible(false);

    // 12.
    Actions_->menuSkyColors->setEnabled(!Actions_->actionViewShowSkyBox->isChecked());
    // The actions of the model-kind menu sets and "Embed Skin Into Model" start disabled: the action table's
    // start state (MainActions).

    // 13, 14.
    RegisterTextureFolders();
    ResetCamera();

    // No model yet: the animation controls rest; the playback clock starts enabled (the page switches decide
    // from here on whether it runs).
    ResetAnimationControls();
    AnimationControls_->SetTimerEnabled(true);
}

void TForm1::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    // The first showing may ask for the game folder: it runs once the window is on screen.
    if (!FirstShowDone_) QTimer::singleShot(0, this, [this] { RunCommand([this] { FirstShow(); }); });
}

void TForm1::FirstShow() {
    if (FirstShowDone_ || ViewActive_) return;
    FirstShowDone_ = true;
    // 1-3. The view: context, camera, sky box and lights.
    InitializeView();
    // 4.
    if (!Folders_.GameDir.empty()) {
        SetGameFolder(Folders_.GameDir);
        ShowModelPages();
    } else {
        actionSettingsGamedirExecute();
        ShowHelpPage();
    }
    // 5.
    GameFolderDecided_ = true;
    UpdateMenus();
    // 6.
    Redraw();
    // The files the program was given; each load shows its own message.
    if (!StartFiles_.empty()) OpenFiles(std::exchange(StartFiles_, {}));
}

void TForm1::actionSettingsGamedirExecute() {
    std::string path = Dialogs_.SelectFolder("Select path to \"Wolfenstein - Enemy Territory\"");
    if (path.empty()) return;
    // A path chosen inside the game is cut at its base folder ("/games/et/etmain/models" -> "/games/et/"), at
    // a whole path component only.
    const std::string cut = CutAtBaseFolder(path);
    if (!cut.empty()) path = cut;
    path = IncludeTrailingPathDelimiter(path);
    TakeGameChoice();
    if (Resources.GameEngine ? !IsGameFolderOf(path, *Resources.GameEngine) : !IsGameFolder(path)) return;
    Folders_.GameDir = path;
    tabView->leGamePath->setText(FromUtf8(Folders_.GameDir));
    {
        TBusyCursor busy;
        busy.Start();
        SetGameFolder(Folders_.GameDir);
        UpdateMenus();
    }
}

void TForm1::closeEvent(QCloseEvent* event) {
    RunCommand([this] { FormClose(); });
    event->accept(); // closing is always allowed
}

void TForm1::FormClose() {
    AnimationControls_->StopTimer();
    // The view and the clean-up run even when the settings cannot be written; that error is shown afterwards.
    std::string saveError;
    try {
        SaveSettings();
    } catch (const std::exception& e) {
        saveError = e.what();
    }
    if (GLContext.IsActive()) ShutdownView();
    if (tabView->cbCleanup->isChecked()) {
        SetStatus("Cleaning-up... Please wait");
        StatusBar1->repaint();
        if (EmptyFolder(Folders_.TempDir)) RemoveDir(Folders_.TempDir);
    }
    if (!saveError.empty()) Dialogs_.ShowError(saveError);
}

void TForm1::resizeEvent(QResizeEvent* event) {
    QMainWindow::resizeEvent(event);
    ResizeView();
}

void TForm1::changeEvent(QEvent* event) {
    QMainWindow::changeEvent(event);
    // The application became active again: draw, unless playback draws anyway.
    if (event->type() == QEvent::ActivationChange && isActiveWindow() && !QApplication::closingDown() &&
        !Model.Playing())
        Redraw();
}

} // namespace tarvel
