#include "shell/commands/PlayerModelCommands.h"

#include <QAction>
#include <QComboBox>
#include <QDialog>

#include <cmath>
#include <filesystem>
#include <system_error>

#include "document/uLoadedModel.h"
#include "io/FileIO.h"
#include "models/uDefaultBones.h"
#include "models/uMD3.h"
#include "models/uMDM.h"
#include "models/uMDS.h"
#include "models/uMDX.h"
#include "shell/AnimationControls.h"
#include "shell/MainActions.h"
#include "shell/MainWindow.h"
#include "shell/NumberFormat.h"
#include "shell/PK3Browser.h"
#include "shell/ShellScope.h"
#include "shell/pages/BonesPage.h"
#include "shell/pages/LODGroup.h"
#include "shell/pages/ViewPage.h"

namespace tarvel {

TPlayerModelCommands::TPlayerModelCommands(TForm1& form) : QObject(&form), Form(form) {
    TMainActions& a = *Form.Actions;
    Form.ConnectCommand(a.actionFileLoadfromgameMDMMDX, [this] { actionFileLoadfromgameMDMMDXExecute(); });
    Form.ConnectCommand(a.actionFileLoadMDMMDX, [this] { actionFileLoadMDMMDXExecute(); });
    Form.ConnectCommand(a.actionFileLoadMDX, [this] { actionFileLoadMDXExecute(); });
    Form.ConnectCommand(a.actionFileLoadMDXbones, [this] { actionFileLoadMDXbonesExecute(); });
    Form.ConnectCommand(a.actionFileLoadMDXframes, [this] { actionFileLoadMDXframesExecute(); });
    Form.ConnectCommand(a.actionFileLoadMDMtags, [this] { actionFileLoadMDMtagsExecute(); });
    Form.ConnectCommand(a.actionFileLoadMDS, [this] { actionFileLoadMDSExecute(); });
    Form.ConnectCommand(a.actionFileLoadMS3D, [this] { actionFileLoadMS3DExecute(); });
    Form.ConnectCommand(a.actionModelMDMMDXRenameBones, [this] { actionModelMDMMDXRenameBonesExecute(); });
    Form.ConnectCommand(a.actionModelMDMMDXScaleBones, [this] { actionModelMDMMDXScaleBonesExecute(); });
}

// ---------------------------------------------------------------------------------------------------------------
// Whole player models

void TPlayerModelCommands::actionFileLoadfromgameMDMMDXExecute() {
    if (Form.GameDir.empty()) return;
    Form.RunModelLoad([this](TBusyCursor& busy) { LoadFromGame(busy); });
}

void TPlayerModelCommands::LoadFromGame(TBusyCursor& busy) {
    TdlgPK3& browser = *Form.dlgPK3;
    Form.PrepareArchiveBrowser();
    if (browser.Execute(TdlgPK3::pmGameMDM) != QDialog::Accepted) return;
    const std::string mdmEntry = browser.SelectedEntryPath();
    if (mdmEntry.empty()) return;
    busy.Start();
    TLoadedModel loaded;
    std::string reason;
    if (!browser.ExtractGameEntry(mdmEntry) ||
        !ReadModelFile(TFileFormat::MDM, Form.TempDir + mdmEntry, Form.ReadOptions(), loaded, reason))
        return;

    busy.End();
    if (browser.Execute(TdlgPK3::pmGameMDX) != QDialog::Accepted) return;
    const std::string mdxEntry = browser.SelectedEntryPath();
    if (mdxEntry.empty()) return;
    busy.Start();
    if (!browser.ExtractGameEntry(mdxEntry) || !loaded.Animation.LoadFromFile(Form.TempDir + mdxEntry))
        return;
    // The list is optional: an archive without it gives no named animations. A list left in the work folder
    // by an earlier extraction does not belong to this animation.
    const std::string anincEntry = ChangeFileExt(mdxEntry, ".aninc");
    if (browser.ExtractGameEntry(anincEntry)) ReadAnimationList(Form.TempDir + anincEntry, loaded.Animations);
    loaded.Part = TLoadedPart::PlayerModel;
    loaded.Status = "MDM/MDX loaded";

    Form.ReplaceModel(loaded, {msGameArchive, mdmEntry, {}, TLoadPath::Menu});
    browser.ArchiveFolder = Form.Model.ArchiveFolder;
}

void TPlayerModelCommands::actionFileLoadMDMMDXExecute() {
    Form.RunModelLoad([this](TBusyCursor& busy) {
        TFileDialog& meshDialog = Form.MDMOpenDialog;
        meshDialog.FileName.clear();
        if (!Form.Dialogs().ExecuteOpen(meshDialog)) return;
        const std::string mdmFile = meshDialog.FileName;
        TLoadedModel loaded;
        std::string reason;
        if (!ReadModelFile(TFileFormat::MDM, mdmFile, Form.ReadOptions(), loaded, reason)) return;
        Form.MDXOpenDialog.FileName.clear();
        if (!Form.Dialogs().ExecuteOpen(Form.MDXOpenDialog)) return;
        TLoadedModel animation;
        if (!ReadModelFile(TFileFormat::MDX, Form.MDXOpenDialog.FileName, {}, animation, reason)) return;
        loaded.Animation = std::move(animation.Animation);
        loaded.Animations = std::move(animation.Animations);
        loaded.Part = TLoadedPart::PlayerModel;
        loaded.Status = "MDM/MDX loaded";

        busy.Start();
        Form.ReplaceModel(loaded, {msDisk, mdmFile, {}, TLoadPath::Menu});
    });
}

// ---------------------------------------------------------------------------------------------------------------
// MDS and MilkShape models

void TPlayerModelCommands::actionFileLoadMDSExecute() {
    Form.LoadFromDialog(Form.MDSOpenDialog, TFileFormat::MDS);
}

void TPlayerModelCommands::actionFileLoadMS3DExecute() {
    // The MilkShape data is read and kept; nothing is built from it yet, so nothing else changes.
    Form.dlgPK3->MapArchivePath.clear();
    TFileDialog& dialog = Form.MS3DOpenDialog;
    dialog.FileName.clear();
    if (!Form.Dialogs().ExecuteOpen(dialog)) return;
    Form.Objects().CurrentMS3D.LoadFromFile(dialog.FileName);
}

// ---------------------------------------------------------------------------------------------------------------
// Parts of the player model held

void TPlayerModelCommands::actionFileLoadMDXExecute() {
    LoadPart(TFileFormat::MDX, Form.MDXOpenDialog);
}

void TPlayerModelCommands::LoadPart(TFileFormat format, TFileDialog& dialog) {
    if (!IsSkeletal(Form.ModelKind)) return;
    Form.LoadFromDialog(dialog, format);
}

void TPlayerModelCommands::actionFileLoadMDXbonesExecute() {
    LoadPart(TFileFormat::MDXBones, Form.MDXOpenDialog);
}

void TPlayerModelCommands::actionFileLoadMDXframesExecute() {
    LoadPart(TFileFormat::MDXFrames, Form.MDXOpenDialog);
}

void TPlayerModelCommands::actionFileLoadMDMtagsExecute() {
    LoadPart(TFileFormat::MDXTags, Form.MDMOpenDialog);
}

// ---------------------------------------------------------------------------------------------------------------
// Bones and weights

void TPlayerModelCommands::actionModelMDMMDXRenameBonesExecute() {
    if (!IsSkeletal(Form.ModelKind)) return;
    std::vector<TMDXBone>& bones = Form.CurrentMDX.Bones;
    // Only a skeleton of the game's standard shape, as the Bones page shows it.
    if (bones.size() != DefaultBoneCount || Form.tabBones->NodeCount() != static_cast<int>(DefaultBoneCount))
        return;
    Form.ClearBonesTree();
    for (std::size_t i = 0; i < DefaultBoneCount; ++i)
        NameToArray(DefaultBoneNames[i], bones[i].Name);
    Form.tabBones->ShowSkeleton(Form.CurrentMDX);
    Form.Model.MarkChanged();
}

void TPlayerModelCommands::actionModelMDMMDXScaleBonesExecute() {
    if (!IsSkeletal(Form.ModelKind)) return;
    std::string text;
    if (!Form.Dialogs().InputQuery("Enter the scaling factor", "Scaling Factor", text)) return;
    double factor = 0.0;
    // A factor beyond the float range would turn every posed position into infinity.
    if (!TryStrToFloat(text, factor) || factor == 1.0 || !std::isfinite(static_cast<float>(factor))) return;
    Form.CurrentMDM.ScaleWeights(static_cast<float>(factor));
    Form.Model.MarkChanged();
    Form.ResetAnimationControls();
    Form.ResetView();
    // A locked view is not reset, but it shows the scaled model.
    Form.RedrawIfViewShowing();
}

} // namespace tarvel
