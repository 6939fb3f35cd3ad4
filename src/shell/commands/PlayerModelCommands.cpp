#include "shell/commands/PlayerModelCommands.h"

#include <QAction>
#include <QComboBox>
#include <QDialog>

#include <cmath>
#include <filesystem>
#include <system_error>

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

void TPlayerModelCommands::ReadAnimationList(const std::string& mdxFile, TANINC& list) {
    list.Frames.clear();
    list.LoadFromFile(ChangeFileExt(mdxFile, ".aninc"));
}

bool TPlayerModelCommands::ReadAnimation(const std::string& mdxFile, TMDX& animation, TANINC& list) {
    if (!animation.LoadFromFile(mdxFile)) return false;
    ReadAnimationList(mdxFile, list);
    return true;
}

bool TPlayerModelCommands::ReadPart(TPart part, const std::string& file, std::string& status) {
    switch (part) {
    case TPart::Bones:
        status = "MDX bones loaded";
        return Form.CurrentMDX.LoadBonesFromFile(file);
    case TPart::Frames:
        status = "MDX frames loaded";
        return Form.CurrentMDX.LoadFramesFromFile(file);
    case TPart::Tags:
        status = "MDX tags loaded";
        return Form.CurrentMDM.LoadTagsFromFile(file, Form.AskLimit());
    }
    return false;
}

// ---------------------------------------------------------------------------------------------------------------
// Whole player models

void TPlayerModelCommands::actionFileLoadfromgameMDMMDXExecute() {
    if (Form.GameDir.empty()) return;
    // A model from the archive has no file on disk: the MDM dialog's file name (the folder the texture search
    // looks into for player models) is emptied when the model is replaced, kept otherwise.
    Form.RunModelLoad(&Form.MDMOpenDialog,
                      [this](TBusyCursor& busy, bool& replaced) { LoadFromGame(busy, replaced); });
}

void TPlayerModelCommands::LoadFromGame(TBusyCursor& busy, bool& replaced) {
    TdlgPK3& browser = *Form.dlgPK3;
    Form.PrepareArchiveBrowser();
    if (browser.Execute(TdlgPK3::pmGameMDM) != QDialog::Accepted) return;
    const std::string mdmEntry = browser.SelectedEntryPath();
    if (mdmEntry.empty()) return;
    busy.Start();
    browser.ExtractGameEntry(mdmEntry);
    TMDM mesh;
    if (!mesh.LoadFromFile(Form.TempDir + mdmEntry, Form.AskLimit())) return;

    busy.End();
    if (browser.Execute(TdlgPK3::pmGameMDX) != QDialog::Accepted) return;
    const std::string mdxEntry = browser.SelectedEntryPath();
    if (mdxEntry.empty()) return;
    busy.Start();
    browser.ExtractGameEntry(mdxEntry);
    TMDX animation;
    if (!animation.LoadFromFile(Form.TempDir + mdxEntry)) return;
    // The list is optional: an archive without it gives no named animations.
    const std::string anincEntry = ChangeFileExt(mdxEntry, ".aninc");
    // A list left in the work folder by an earlier extraction does not belong to this animation.
    std::error_code ignored;
    std::filesystem::remove(std::filesystem::path(Form.TempDir + anincEntry), ignored);
    TANINC animations;
    if (browser.ExtractGameEntry(anincEntry)) ReadAnimationList(Form.TempDir + anincEntry, animations);

    Form.TakeOverSkeletal(mesh, animation, animations);
    replaced = true;
    Form.ModelSource = msGameArchive;
    Form.ModelKind = mkMDM;
    Form.ModelDir.clear();
    Form.OpenDialog.FileName.clear();
    Form.Model.ArchiveFolder = ExtractFilePath(mdmEntry);
    browser.ArchiveFolder = Form.Model.ArchiveFolder;
    Form.CompleteLoad("GAME:\\\\" + mdmEntry, ExtractFileName(mdmEntry), "MDM/MDX loaded");
}

void TPlayerModelCommands::actionFileLoadMDMMDXExecute() {
    Form.RunModelLoad(&Form.MDMOpenDialog, [this](TBusyCursor& busy, bool& replaced) {
        if (!Form.Dialogs().ExecuteOpen(Form.MDMOpenDialog)) return;
        const std::string mdmFile = Form.MDMOpenDialog.FileName;
        TMDM mesh;
        if (!mesh.LoadFromFile(mdmFile, Form.AskLimit())) return;
        Form.MDXOpenDialog.FileName.clear();
        if (!Form.Dialogs().ExecuteOpen(Form.MDXOpenDialog)) return;
        TMDX animation;
        TANINC animations;
        if (!ReadAnimation(Form.MDXOpenDialog.FileName, animation, animations)) return;

        busy.Start();
        Form.TakeOverSkeletal(mesh, animation, animations);
        replaced = true;
        Form.ModelSource = msDisk;
        Form.ModelKind = mkMDM;
        Form.ModelDir = ExtractFilePath(mdmFile);
        Form.OpenDialog.FileName.clear();
        Form.CompleteLoad(ExtractFileName(mdmFile), ExtractFileName(mdmFile), "MDM/MDX loaded");
    });
}

// ---------------------------------------------------------------------------------------------------------------
// MDS and MilkShape models

bool TPlayerModelCommands::ReadMDS(const std::string& file, TMDS& model, TMDM& mesh, TMDX& animation) {
    if (!model.LoadFromFile(file)) return false;
    ConvertToMDMMDX(model, mesh, animation);
    return true;
}

void TPlayerModelCommands::TakeOverMDS(const std::string& file, TMDS& model, TMDM& mesh, TMDX& animation) {
    // An MDS carries no animation list.
    TANINC animations;
    Form.TakeOverSkeletal(mesh, animation, animations);
    Form.Objects().CurrentMDS = std::move(model);
    Form.ModelSource = msDisk;
    Form.ModelKind = mkMDS;
    Form.ModelDir = ExtractFilePath(file);
    Form.OpenDialog.FileName.clear();
}

void TPlayerModelCommands::actionFileLoadMDSExecute() {
    Form.RunModelLoad(&Form.MDSOpenDialog, [this](TBusyCursor& busy, bool& replaced) {
        if (!Form.Dialogs().ExecuteOpen(Form.MDSOpenDialog)) return;
        const std::string file = Form.MDSOpenDialog.FileName;
        TMDS model;
        TMDM mesh;
        TMDX animation;
        if (!ReadMDS(file, model, mesh, animation)) return;

        busy.Start();
        TakeOverMDS(file, model, mesh, animation);
        replaced = true;
        Form.CompleteLoad(ExtractFileName(file), ExtractFileName(file), MDSLoadedText);
    });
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
    if (!IsSkeletal(Form.ModelKind)) return;
    Form.RunModelLoad(&Form.MDXOpenDialog, [this](TBusyCursor& busy, bool& replaced) {
        if (!Form.Dialogs().ExecuteOpen(Form.MDXOpenDialog)) return;
        TMDX animation;
        TANINC animations;
        if (!ReadAnimation(Form.MDXOpenDialog.FileName, animation, animations)) return;

        busy.Start();
        replaced = true;
        Form.TakeOverAnimation(animation, animations);
        Form.OpenDialog.FileName.clear();
        Form.FillMDMPanels();
        Form.ResetAnimationControls();
        Form.ResetView();
        Form.SetStatus("MDX loaded");
    });
}

void TPlayerModelCommands::LoadPart(TPart part) {
    if (!IsSkeletal(Form.ModelKind)) return;
    // The file read is not the model: the dialog's file name (which the resource search reads) comes back.
    TFileDialog& dialog = part == TPart::Tags ? Form.MDMOpenDialog : Form.MDXOpenDialog;
    Form.RunModelLoad(&dialog, [this, part, &dialog](TBusyCursor& busy, bool&) {
        if (!Form.Dialogs().ExecuteOpen(dialog)) return;
        std::string status;
        if (!ReadPart(part, dialog.FileName, status)) return;

        busy.Start();
        Form.ClearBonesTree();
        Form.ForgetMapArchive();
        if (part == TPart::Frames) {
            Form.tabView->gbLOD->Reset();
            Form.AnimationControls->cbAnimName->clear();
        }
        Form.PlayerModelPartLoaded();
        Form.OpenDialog.FileName.clear();
        Form.FillMDMPanels();
        Form.ResetAnimationControls();
        if (part == TPart::Bones) Form.ResetView();
        Form.SetStatus(status);
    });
}

void TPlayerModelCommands::actionFileLoadMDXbonesExecute() {
    LoadPart(TPart::Bones);
}

void TPlayerModelCommands::actionFileLoadMDXframesExecute() {
    LoadPart(TPart::Frames);
}

void TPlayerModelCommands::actionFileLoadMDMtagsExecute() {
    LoadPart(TPart::Tags);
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
    Form.MarkModelChanged();
}

void TPlayerModelCommands::actionModelMDMMDXScaleBonesExecute() {
    if (!IsSkeletal(Form.ModelKind)) return;
    std::string text;
    if (!Form.Dialogs().InputQuery("Enter the scaling factor", "Scaling Factor", text)) return;
    double factor = 0.0;
    // A factor beyond the float range would turn every posed position into infinity.
    if (!TryStrToFloat(text, factor) || factor == 1.0 || !std::isfinite(static_cast<float>(factor))) return;
    // Posed positions are weighted sums: weights that add up to 1 scale the model about its origin.
    const auto f = static_cast<float>(factor);
    for (TMDMSurface& s : Form.CurrentMDM.Surfaces)
        for (TMDMVertex& v : s.Vertices)
            for (TMDMWeight& w : v.Weights)
                w.Weight *= f;
    Form.MarkModelChanged();
    Form.ResetAnimationControls();
    Form.ResetView();
    // A locked view is not reset, but it shows the scaled model.
    Form.RedrawIfViewShowing();
}

} // namespace tarvel
