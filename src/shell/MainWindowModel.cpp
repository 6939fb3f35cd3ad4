// The steps every load shares, the page and menu sets per model kind, the pages filled with the model held,
// the Help page and the animation controls' range.
#include "shell/MainWindow.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QSpinBox>
#include <QTabWidget>
#include <QTreeWidget>

#include "io/FileIO.h"
#include "shell/AnimationControls.h"
#include "shell/commands/LODCommands.h"
#include "shell/Controls.h"
#include "shell/MainActions.h"
#include "shell/ShellScope.h"
#include "shell/TextConvert.h"
#include "shell/pages/AnimationPage.h"
#include "shell/pages/BonesPage.h"
#include "shell/pages/GeneralPage.h"
#include "shell/pages/HelpPage.h"
#include "shell/pages/SurfacesPage.h"
#include "shell/pages/TagsPage.h"
#include "shell/pages/LODGroup.h"
#include "shell/pages/ViewPage.h"

namespace tarvel {

void TForm1::PrepareLoad() {
    // The controls that belong to the model being replaced.
    tabView->gbLOD->Reset();
    AnimationControls->cbAnimName->clear();
    Model.ClearSkeletal();
    ClearPanels();
    ClearBonesTree();
    ClearMapIndex();
    ForgetMapArchive();
}

void TForm1::ClearBonesTree() {
    tabBones->Clear();
}

void TForm1::RunModelLoad(TFileDialog* nameDialog, const std::function<void(TBusyCursor&, bool&)>& load) {
    SetStatus("");
    QCheckBox* play = AnimationControls->cbPlay;
    const bool wasPlaying = play->isChecked();
    play->setChecked(false);
    TBusyCursor busy;
    TFinally end([&] {
        play->setChecked(wasPlaying);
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

void TForm1::CompleteLoad(const std::string& filePath, const std::string& caption,
                          const std::string& status) {
    if (IsSkeletal(ModelKind))
        FillMDMPanels();
    else
        FillMD3Panels();
    tabGeneral->leName->setText(FromUtf8(filePath));
    SetModelCaption(caption);
    // The skin goes with the model it was loaded for; the resolution below follows at once.
    if (!Resources.Skin.Empty()) ClearSkin();
    ResetAnimationControls();
    ResetView();
    ResolveResources();
    SetStatus(status);
}

void TForm1::TakeOverSkeletal(TMDM& mesh, TMDX& animation, TANINC& animations) {
    PrepareLoad();
    CurrentMD3.Clear();
    CurrentMDM = std::move(mesh);
    CurrentMDX = std::move(animation);
    Objects_.AnimationList = std::move(animations);
    ShowAnimationNames();
    ModelTabsMDM();
    MenusMDM();
    repaint();
}

void TForm1::TakeOverAnimation(TMDX& animation, TANINC& animations) {
    tabView->gbLOD->Reset();
    ClearBonesTree();
    ForgetMapArchive();
    CurrentMDX = std::move(animation);
    Objects_.AnimationList = std::move(animations);
    ShowAnimationNames();
    PlayerModelPartLoaded();
}

void TForm1::PlayerModelPartLoaded() {
    ModelTabsMDM();
    MenusMDM();
    repaint();
    ModelSource = msDisk;
    ModelKind = mkMDM;
}

TLimitQuestion TForm1::AskLimit() {
    return [this](const std::string& message) {
        return Dialogs_.MessageBox(message, "Confirmation", TMsgButtons::YesNo, TMsgIcon::Question) ==
               TMsgResult::Yes;
    };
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
    tabView->gbLOD->setEnabled(false);
}

void TForm1::ModelTabsMD3() {
    ShowPages(PageControl, {tabGeneral, tabAnimation, tabTags, tabSurfaces, tabView});
    tabView->gbLOD->setEnabled(false);
}

void TForm1::ModelTabsMDM() {
    ShowPages(PageControl, {tabSurfaces, tabBones, tabView});
    tabView->gbLOD->setEnabled(true);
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
    if (ModelKind == mkMD3)
        ModelTabsMD3();
    else if (IsSkeletal(ModelKind))
        ModelTabsMDM();
    else
        ModelTabsNone();
    PageControl->setCurrentWidget(tabView);
}

// ---------------------------------------------------------------------------------------------------------------
// The pages

void TForm1::ClearPanels() {
    tabGeneral->Clear();
    tabAnimation->Clear();
    tabTags->Clear();
    tabSurfaces->Clear();
    tabView->ClearPivots();
}

void TForm1::FillMD3Panels() {
    ClearPanels();
    if (ModelKind != mkMD3) return;
    tabGeneral->ShowMD3(CurrentMD3);
    tabAnimation->ShowMD3(CurrentMD3);
    tabTags->ShowMD3(CurrentMD3);
    tabView->gbLOD->tLODpresence->clear();
    tabView->ShowPivots(TagNames(CurrentMD3));
    tabSurfaces->ShowMD3(&CurrentMD3);
}

void TForm1::FillMDMPanels() {
    ClearBonesTree();
    if (!IsSkeletal(ModelKind)) return;
    tabBones->ShowSkeleton(CurrentMDX);
    QStringList tags;
    for (const TMDMTag& t : CurrentMDM.Tags)
        tags << FromLatin1(ArrayToName(t.Name));
    tabView->ClearPivots();
    tabView->ShowPivots(tags);
    tabSurfaces->ShowMDM(&CurrentMDM);
    LODCommands->ShowModelLOD();
}

void TForm1::ShowAnimationNames() {
    QComboBox* names = AnimationControls->cbAnimName;
    names->clear();
    for (const TANINCFrame& a : Objects_.AnimationList.Frames)
        names->addItem(FromLatin1(a.Name));
    names->setCurrentIndex(-1);
}

void TForm1::PageControlChange() {
    StatusBar1->setFocus();
    if (ViewPageShowing()) {
        AnimationControls->SetTimerEnabled(AnimationControls->cbPlay->isChecked());
        Redraw();
    } else {
        AnimationControls->SetTimerEnabled(false);
    }
    if (PageControl->currentWidget() == tabSurfaces) tabSurfaces->ShowSelectedTexture();
}

// ---------------------------------------------------------------------------------------------------------------
// The animation controls' range

void TForm1::ResetAnimationControls() {
    AnimationControls->Reset(Model.FrameCount());
}

void TForm1::ClampAnimationControls() {
    AnimationControls->Clamp(Model.FrameCount());
}

} // namespace tarvel
