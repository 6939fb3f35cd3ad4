// The current model: its file commands (load, save, clear), the page and menu sets per model kind, and the
// Help page.
//
// A load never loses the model the user has: the file is read into a fresh model object, and only when the
// read succeeded does its content move into the run-long object and the window switch to it. A cancelled
// dialog or a refused file leaves the model, its edits, the model kind, the pages, the menus and the panels
// as they were.
#include "shell/MainActions.h"
#include "shell/MainWindow.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QMenu>
#include <QSpinBox>
#include <QTabWidget>
#include <QTreeWidget>

#include "io/FileIO.h"
#include "shell/ShellScope.h"

namespace tarvel {

void TForm1::PrepareLoad() {
    // The controls that belong to the model being replaced.
    cbLODEnabled->setChecked(false);
    seLODSurfaceNr->setRange(-1, -1);
    seLODSurfaceNr->setValue(-1);
    cbAnimName->clear();
    ClearSkeletalModels();
    ClearPanels();
    ClearBonesTree();
    ClearMapIndex();
    ForgetMapArchive();
}

void TForm1::ClearBonesTree() {
    tvBones->clear();
}

void TForm1::RunModelLoad(TFileDialog* nameDialog, const std::function<void(TBusyCursor&, bool&)>& load) {
    SetStatus("");
    const bool wasPlaying = cbPlay->isChecked();
    cbPlay->setChecked(false);
    TBusyCursor busy;
    TFinally end([&] {
        cbPlay->setChecked(wasPlaying);
        RedrawIfViewShowing();
        busy.End();
    });
    // The dialog's file name tells the resource search where the loaded model lives: it comes back unless a
    // new model replaces the loaded one.
    const std::string previousFileName = nameDialog ? nameDialog->FileName : std::string();
    bool replaced = false;
    TFinally keepName([&] {
        if (nameDialog && !replaced) nameDialog->FileName = previousFileName;
    });
    if (nameDialog) nameDialog->FileName.clear();
    load(busy, replaced);
}

void TForm1::TakeOverMD3(TMD3& loaded) {
    std::swap(CurrentMD3.Header, loaded.Header);
    PrepareLoad();
    ModelTabsMD3();
    MenusMD3();
    repaint();
}

void TForm1::CompleteMD3Load(const std::string& filePath, const std::string& caption,
                             const std::string& status) {
    FillMD3Panels();
    leName->setText(QString::fromStdString(filePath));
    SetModelCaption(caption);
    // The skin goes with the model it was loaded for; the resolution below follows at once.
    if (!Resources.Skin.Empty()) ClearSkin();
    ResetAnimationControls();
    ResetView();
    ResolveResources();
    SetStatus(status);
}

void TForm1::actionFileLoadExecute() {
    RunModelLoad(&OpenDialog, [this](TBusyCursor& busy, bool& replaced) {
        if (!Dialogs_.ExecuteOpen(OpenDialog)) return;
        const std::string fileName = OpenDialog.FileName;
        TMD3 loaded;
        if (!loaded.LoadFromFile(fileName)) return;

        busy.Start();
        TakeOverMD3(loaded);
        replaced = true;
        ModelSource = msDisk;
        ModelKind = mkMD3;
        ModelDir = ExtractFilePath(fileName);
        CompleteMD3Load(fileName, ExtractFileName(fileName), "MD3 loaded");
    });
}

void TForm1::actionFileSaveAsExecute() {
    const bool wasPlaying = cbPlay->isChecked();
    cbPlay->setChecked(false);
    std::string message;
    SetStatus("");
    TFinally end([&] {
        cbPlay->setChecked(wasPlaying);
        SetStatus(message);
    });

    if (ModelKind == mkMD3) {
        SaveDialog.DefaultExt = ".MD3";
        SaveDialog.Filter = "Quake 3 model (.MD3)|*.MD3";
        SaveDialog.FilterIndex = 1;
        SaveDialog.Title = "Save a model";
        if (Dialogs_.ExecuteSave(SaveDialog) && CurrentMD3.SaveToFile(SaveDialog.FileName)) {
            SetModelCaption(ExtractFileName(SaveDialog.FileName));
            message = "Model saved to file: " + ExtractFileName(SaveDialog.FileName);
        }
    }
    // mkMDM and mkMDS: the skeletal models are written as an MDM and an MDX file together with those models.
}

void TForm1::actionModelClearExecute() {
    ModelSource = msNone;
    ModelKind = mkNone;
    CurrentMD3.Clear();
    ClearSkeletalModels();
    ClearPanels();
    ClearBonesTree();
    MenusMD3();
    actionFileClearSkinExecute();
    ResetAnimationControls();
    RedrawIfViewShowing();
}

void TForm1::actionFileExitExecute() {
    close();
}

void TForm1::actionHelpExecute() {
    if (PageControl->currentWidget() == tabHelp)
        ShowModelPages();
    else
        ShowHelpPage();
}

// ---------------------------------------------------------------------------------------------------------------
// Page and menu sets

namespace {

void ShowPages(QTabWidget* pages, std::initializer_list<QWidget*> shown) {
    for (int i = 0; i < pages->count(); ++i) {
        bool visible = false;
        for (QWidget* w : shown)
            visible = visible || pages->widget(i) == w;
        if (visible) pages->setTabVisible(i, true);
    }
    for (int i = 0; i < pages->count(); ++i) {
        bool visible = false;
        for (QWidget* w : shown)
            visible = visible || pages->widget(i) == w;
        if (!visible) pages->setTabVisible(i, false);
    }
}

} // namespace

void TForm1::ModelTabsNone() {
    ShowPages(PageControl, {tabView});
    gbLOD->setEnabled(false);
}

void TForm1::ModelTabsMD3() {
    ShowPages(PageControl, {tabGeneral, tabAnimation, tabTags, tabSurfaces, tabView});
    gbLOD->setEnabled(false);
}

void TForm1::ModelTabsMDM() {
    ShowPages(PageControl, {tabSurfaces, tabBones, tabView});
    gbLOD->setEnabled(true);
}

void TForm1::MenusMD3() {
    Actions->ApplyMenuSet(TMenuSet::MD3);
}

void TForm1::MenusMDM() {
    Actions->ApplyMenuSet(TMenuSet::MDM);
}

void TForm1::ShowHelpPage() {
    ShowPages(PageControl, {tabHelp});
    PageControl->setCurrentWidget(tabHelp);
}

void TForm1::ShowModelPages() {
    switch (ModelKind) {
    case mkMD3:
        ModelTabsMD3();
        break;
    case mkMDM:
    case mkMDS:
        ModelTabsMDM();
        break;
    default:
        ModelTabsNone();
        break;
    }
    PageControl->setCurrentWidget(tabView);
}

} // namespace tarvel
