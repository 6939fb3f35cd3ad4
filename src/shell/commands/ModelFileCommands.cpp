#include "shell/commands/ModelFileCommands.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QTabWidget>

#include <algorithm>

#include "io/FileExists.h"
#include "io/FileIO.h"
#include "mapimport/uMap.h"
#include "models/uMDM.h"
#include "models/uMDX.h"
#include "shell/AnimationControls.h"
#include "shell/MainActions.h"
#include "shell/MainWindow.h"
#include "shell/ShellScope.h"
#include "shell/TextConvert.h"
#include "shell/commands/ArchiveCommands.h"
#include "shell/commands/MapImportCommands.h"
#include "shell/commands/PlayerModelCommands.h"
#include "shell/pages/GeneralPage.h"
#include "shell/pages/HelpPage.h"
#include "shell/pages/LODGroup.h"
#include "shell/pages/ViewPage.h"

namespace tarvel {

TModelFileCommands::TModelFileCommands(TForm1& form) : QObject(&form), Form(form) {
    TMainActions& a = *Form.Actions;
    Form.ConnectCommand(a.actionFileLoadAnyFromFile, [this] { actionFileLoadAnyFromFileExecute(); });
    Form.ConnectCommand(a.actionFileLoad, [this] { actionFileLoadExecute(); });
    Form.ConnectCommand(a.actionFileSaveAs, [this] { actionFileSaveAsExecute(); });
    Form.ConnectCommand(a.actionModelClear, [this] { actionModelClearExecute(); });
    Form.ConnectCommand(a.actionFileExit, [this] { actionFileExitExecute(); });
}

// ---------------------------------------------------------------------------------------------------------------
// Load From File

namespace {

// The filters of the combined open dialog, counted from 1.
enum TAnyFilter : int {
    afAllSupported = 1,
    afMD3,
    afMDM,
    afMDX,
    afMDXBones,
    afMDXFrames,
    afMDXTags,
    afMDS,
    afMap,
    afMS3D,
    afSkin,
    afTag,
    afShader
};

const char* const NotYetSupported = "not yet supported..";

} // namespace

int TModelFileCommands::FilterOfExtension(const std::string& fileName) {
    const std::string ext = LowerCaseAscii(ExtractFileExt(fileName));
    if (ext == ".md3") return afMD3;
    if (ext == ".mdm") return afMDM;
    if (ext == ".mdx") return afMDX;
    if (ext == ".mds") return afMDS;
    if (ext == ".map") return afMap;
    // Any other file is taken for a MilkShape model.
    return afMS3D;
}

void TModelFileCommands::actionFileLoadAnyFromFileExecute() {
    Form.RunModelLoad(nullptr, [this](TBusyCursor& busy, bool&) {
        TFileDialog& dialog = Form.AnyOpenDialog;
        dialog.FileName.clear();
        if (!Form.Dialogs().ExecuteOpen(dialog)) return;
        const std::string fileName = dialog.FileName;
        int filter = dialog.FilterIndex;
        if (filter == afAllSupported) filter = FilterOfExtension(fileName);
        LoadAnyFile(filter, fileName, busy);
    });
}

bool TModelFileCommands::LoadAnyFile(int filter, const std::string& fileName, TBusyCursor& busy) {
    busy.Start();
    Form.repaint();

    std::string message;
    const bool loaded = LoadAnyRow(filter, fileName, message);
    if (!loaded) {
        Form.SetStatus(message);
        return false;
    }
    Form.ModelDir = ExtractFilePath(fileName);
    if (filter != afSkin) {
        Form.CompleteLoad(fileName, ExtractFileName(fileName), message);
        return true;
    }
    // The skin just read stays; the pages keep the model they show.
    Form.tabGeneral->leName->setText(FromUtf8(fileName));
    Form.SetModelCaption(ExtractFileName(fileName));
    Form.ResetAnimationControls();
    Form.ResetView();
    Form.ResolveResources();
    Form.SetStatus(message);
    return true;
}

// ---------------------------------------------------------------------------------------------------------------
// Files given to the program

namespace {

// The order files given together are opened in: models first, then the animations and the skins that go with
// them (so "body.mdx body.mdm" works as well as "body.mdm body.mdx").
int OpeningRank(const std::string& fileName) {
    const std::string ext = LowerCaseAscii(ExtractFileExt(fileName));
    if (ext == ".mdx") return 1;
    if (ext == ".skin") return 2;
    return 0;
}

} // namespace

void TModelFileCommands::OpenFiles(const std::vector<std::string>& files) {
    std::vector<std::string> ordered = files;
    std::stable_sort(ordered.begin(), ordered.end(), [](const std::string& a, const std::string& b) {
        return OpeningRank(a) < OpeningRank(b);
    });
    // Each file is a command of its own: an error is shown and the next file still opens.
    for (const std::string& fileName : ordered)
        Form.RunCommand([this, &fileName] { OpenFile(fileName); });
}

void TModelFileCommands::OpenFile(const std::string& fileName) {
    const std::string ext = LowerCaseAscii(ExtractFileExt(fileName));
    if (ext == ".pk3") {
        Form.ArchiveCommands->LoadMD3FromGivenArchive(fileName);
        return;
    }
    const int filter = ext == ".skin" ? afSkin : FilterOfExtension(fileName);
    if (filter == afMDX && !IsSkeletal(Form.ModelKind)) {
        // From the menu an animation without a mesh does nothing; a file opened from outside says why.
        Form.SetStatus("An MDX animation needs its MDM mesh: open both together");
        return;
    }
    bool loaded = false;
    Form.RunModelLoad(nullptr, [this, filter, &fileName, &loaded](TBusyCursor& busy, bool&) {
        loaded = LoadAnyFile(filter, fileName, busy);
    });
    // A model opened while the help shows (no game folder was chosen at the first start) is shown at once.
    if (loaded && Form.PageControl->currentWidget() == Form.tabHelp) Form.ShowModelPages();
}

bool TModelFileCommands::LoadAnyRow(int filter, const std::string& fileName, std::string& message) {
    const bool skeletal = IsSkeletal(Form.ModelKind);
    switch (filter) {
    case afMD3: {
        TMD3 loaded;
        if (!loaded.LoadFromFile(fileName)) return false;
        Form.OpenDialog.FileName = fileName;
        Form.TakeOverMD3(loaded);
        Form.ModelSource = msDisk;
        Form.ModelKind = mkMD3;
        message = "MD3 loaded";
        return true;
    }
    case afMDM: {
        TMDM mesh;
        if (!mesh.LoadFromFile(fileName, Form.AskLimit())) return false;
        Form.MDMOpenDialog.FileName = fileName;
        // The mesh alone is replaced: an animation held stays with it.
        TMDX animation = std::move(Form.CurrentMDX);
        TANINC animations = std::move(Form.Objects().AnimationList);
        Form.TakeOverSkeletal(mesh, animation, animations);
        Form.AnimationControls->cbAnimName->clear();
        Form.PlayerModelPartLoaded();
        message = "MDM loaded";
        return true;
    }
    case afMDX: {
        if (!skeletal) return false;
        TMDX animation;
        TANINC animations;
        if (!TPlayerModelCommands::ReadAnimation(fileName, animation, animations)) return false;
        Form.MDMOpenDialog.FileName = fileName;
        Form.TakeOverAnimation(animation, animations);
        message = "MDX loaded";
        return true;
    }
    case afMDXBones:
    case afMDXFrames:
    case afMDXTags: {
        if (!skeletal) return false;
        using TPart = TPlayerModelCommands::TPart;
        const TPart part = filter == afMDXBones    ? TPart::Bones
                           : filter == afMDXFrames ? TPart::Frames
                                                   : TPart::Tags;
        std::string status;
        if (!Form.PlayerModelCommands->ReadPart(part, fileName, status)) return false;
        Form.tabView->gbLOD->Reset();
        Form.AnimationControls->cbAnimName->clear();
        Form.ForgetMapArchive();
        Form.PlayerModelPartLoaded();
        message = status;
        return true;
    }
    case afMap: {
        TMD3 converted;
        TMapConvertResult result;
        if (!Form.MapImportCommands->ReadMap(fileName, converted, result)) return false;
        Form.OpenDialog.FileName = fileName;
        Form.TakeOverMD3(converted);
        Form.ModelSource = msDisk;
        Form.ModelKind = mkMD3;
        message = MapConvertStatusText(result);
        return true;
    }
    case afSkin:
        Form.ClearMapIndex();
        Form.repaint();
        Form.LoadSkin(fileName, false);
        message = "Skin loaded";
        return true;
    case afMDS: {
        TMDS model;
        TMDM mesh;
        TMDX animation;
        if (!TPlayerModelCommands::ReadMDS(fileName, model, mesh, animation)) return false;
        Form.MDSOpenDialog.FileName = fileName;
        Form.PlayerModelCommands->TakeOverMDS(fileName, model, mesh, animation);
        message = TPlayerModelCommands::MDSLoadedText;
        return true;
    }
    case afMS3D:
    case afTag:
    case afShader:
        message = NotYetSupported;
        return false;
    default:
        return false;
    }
}

// ---------------------------------------------------------------------------------------------------------------
// MD3 files

void TModelFileCommands::actionFileLoadExecute() {
    Form.RunModelLoad(&Form.OpenDialog, [this](TBusyCursor& busy, bool& replaced) {
        if (!Form.Dialogs().ExecuteOpen(Form.OpenDialog)) return;
        const std::string fileName = Form.OpenDialog.FileName;
        TMD3 loaded;
        if (!loaded.LoadFromFile(fileName)) return;

        busy.Start();
        Form.TakeOverMD3(loaded);
        replaced = true;
        Form.ModelSource = msDisk;
        Form.ModelKind = mkMD3;
        Form.ModelDir = ExtractFilePath(fileName);
        Form.CompleteLoad(fileName, ExtractFileName(fileName), "MD3 loaded");
    });
}

void TModelFileCommands::actionFileSaveAsExecute() {
    QCheckBox* play = Form.AnimationControls->cbPlay;
    const bool wasPlaying = play->isChecked();
    play->setChecked(false);
    std::string message;
    Form.SetStatus("");
    TFinally end([&] {
        play->setChecked(wasPlaying);
        Form.SetStatus(message);
    });

    TFileDialog& dialog = Form.SaveDialog;
    switch (Form.ModelKind) {
    case mkMD3:
        dialog.DefaultExt = ".MD3";
        dialog.Filter = "Quake 3 model (.MD3)|*.MD3";
        dialog.FilterIndex = 1;
        dialog.Title = "Save a model";
        if (Form.Dialogs().ExecuteSave(dialog) && Form.CurrentMD3.SaveToFile(dialog.FileName)) {
            Form.SetModelCaption(ExtractFileName(dialog.FileName));
            message = "Model saved to file: " + ExtractFileName(dialog.FileName);
        }
        break;
    case mkMDM:
    case mkMDS: {
        // The mesh, then its animation; the message tells of both files or of none.
        dialog.FileName.clear();
        dialog.DefaultExt = ".MDM";
        dialog.Filter = "ET playermodel (.MDM)|*.MDM";
        dialog.FilterIndex = 1;
        dialog.Title = "Save a playermodel";
        if (!Form.Dialogs().ExecuteSave(dialog) || !Form.CurrentMDM.SaveToFile(dialog.FileName)) break;
        Form.SetModelCaption(ExtractFileName(dialog.FileName));
        message = "Model saved to files: " + ExtractFileName(dialog.FileName);
        dialog.FileName.clear();
        dialog.DefaultExt = ".MDX";
        dialog.Filter = "ET playermodel animation (.MDX)|*.MDX";
        dialog.FilterIndex = 1;
        dialog.Title = "Save a playermodel animation";
        if (Form.Dialogs().ExecuteSave(dialog) && Form.CurrentMDX.SaveToFile(dialog.FileName))
            message += " & " + ExtractFileName(dialog.FileName);
        else
            message.clear();
        break;
    }
    case mkNone:
        break;
    }
}

void TModelFileCommands::actionModelClearExecute() {
    Form.ModelSource = msNone;
    Form.ModelKind = mkNone;
    Form.CurrentMD3.Clear();
    Form.Model.ClearSkeletal();
    Form.tabView->gbLOD->Reset();
    Form.AnimationControls->cbAnimName->clear();
    Form.ClearPanels();
    Form.ClearBonesTree();
    Form.MenusMD3();
    Form.ArchiveCommands->actionFileClearSkinExecute();
    Form.ResetAnimationControls();
    Form.RedrawIfViewShowing();
}

void TModelFileCommands::actionFileExitExecute() {
    Form.close();
}

} // namespace tarvel
