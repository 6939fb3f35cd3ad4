#include "shell/commands/ModelFileCommands.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QTabWidget>

#include <algorithm>

#include "document/uLoadedModel.h"
#include "document/uModelFormats.h"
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

const char* const MDXNeedsMeshText = "An MDX animation needs its MDM mesh: open both together";

bool IsPlayerModelPart(TFileFormat format) {
    return format == TFileFormat::MDX || format == TFileFormat::MDXBones ||
           format == TFileFormat::MDXFrames || format == TFileFormat::MDXTags;
}

} // namespace

void TModelFileCommands::actionFileLoadAnyFromFileExecute() {
    Form.RunModelLoad([this](TBusyCursor& busy) {
        TFileDialog& dialog = Form.AnyOpenDialog;
        dialog.FileName.clear();
        if (!Form.Dialogs().ExecuteOpen(dialog)) return;
        const std::string fileName = dialog.FileName;
        const TFormatRow* row = FormatOfRow(dialog.FilterIndex);
        const TFileFormat format = row ? row->Format : FormatOfExtension(fileName);
        std::string reason;
        // A refused file leaves the status empty; the rows that read nothing say so.
        if (!LoadAnyFile(format, fileName, busy, reason))
            Form.SetStatus(reason == NotYetSupportedText ? reason : std::string());
    });
}

bool TModelFileCommands::LoadAnyFile(TFileFormat format, const std::string& fileName, TBusyCursor& busy,
                                     std::string& reason, bool given) {
    // The parts of a player model are read only while one is held.
    if (IsPlayerModelPart(format) && !IsSkeletal(Form.ModelKind)) {
        reason = MDXNeedsMeshText;
        return false;
    }
    busy.Start();
    Form.repaint();
    if (format == TFileFormat::Skin) {
        LoadSkinFile(fileName);
        return true;
    }
    TReadOptions options = Form.ReadOptions();
    // A file given to the program that is refused is told in the list of refused files, with this reason.
    if (given) options.MapLimitMessage = nullptr;
    TLoadedModel loaded;
    if (!ReadModelFile(format, fileName, options, loaded, reason)) return false;
    Form.ReplaceModel(loaded, {msDisk, fileName, {}, TLoadPath::AnyFile});
    return true;
}

void TModelFileCommands::LoadSkinFile(const std::string& fileName) {
    Form.ClearMapIndex();
    Form.repaint();
    Form.LoadSkin(fileName, false);
    // The skin just read stays; the pages keep the model they show.
    Form.Model.ModelDir = ExtractFilePath(fileName);
    Form.tabGeneral->leName->setText(FromUtf8(fileName));
    Form.Model.SetCaption(ExtractFileName(fileName));
    Form.ResetAnimationControls();
    Form.ResetView();
    Form.ResolveResources();
    Form.SetStatus("Skin loaded");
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

std::string JoinNames(const std::vector<std::string>& names) {
    std::string text;
    for (const std::string& n : names)
        text += (text.empty() ? "" : ", ") + n;
    return text;
}

} // namespace

void TModelFileCommands::OpenFiles(const std::vector<std::string>& files) {
    std::vector<std::string> ordered = files;
    std::stable_sort(ordered.begin(), ordered.end(), [](const std::string& a, const std::string& b) {
        return OpeningRank(a) < OpeningRank(b);
    });
    // Each file is a load of its own: a refused file does not keep the next one from opening. The files
    // refused are told together at the end, each with the reason it was refused for.
    std::vector<std::string> opened;
    std::vector<std::string> refusedNames;
    std::string refused;
    for (const std::string& fileName : ordered) {
        std::string reason;
        bool open = false;
        try {
            open = OpenFile(fileName, reason);
        } catch (const std::exception& e) {
            reason = e.what();
        }
        if (open) {
            opened.push_back(ExtractFileName(fileName));
        } else if (!reason.empty()) {
            refusedNames.push_back(ExtractFileName(fileName));
            refused += "\n" + fileName + ": " + reason;
        }
    }
    if (refusedNames.empty()) return;
    const std::string status =
        opened.empty() ? "Could not open " + JoinNames(refusedNames)
                       : "Opened " + JoinNames(opened) + "; could not open " + JoinNames(refusedNames);
    Form.SetStatus(status);
    Form.Dialogs().MessageBox("These files could not be opened:\n" + refused, "Tarvel", TMsgButtons::Ok,
                              TMsgIcon::Warning);
}

bool TModelFileCommands::OpenFile(const std::string& fileName, std::string& reason) {
    const std::string ext = LowerCaseAscii(ExtractFileExt(fileName));
    if (ext == ".pk3") {
        Form.ArchiveCommands->LoadMD3FromGivenArchive(fileName);
        return false;
    }
    bool loaded = false;
    Form.RunModelLoad([this, &fileName, &loaded, &reason](TBusyCursor& busy) {
        loaded = LoadAnyFile(FormatOfGivenFile(fileName), fileName, busy, reason, true);
    });
    // A model opened while the help shows (no game folder was chosen at the first start) is shown at once.
    if (loaded && Form.PageControl->currentWidget() == Form.tabHelp) Form.ShowModelPages();
    return loaded;
}

// ---------------------------------------------------------------------------------------------------------------
// MD3 files

void TModelFileCommands::actionFileLoadExecute() {
    Form.LoadFromDialog(Form.OpenDialog, TFileFormat::MD3);
}

void TModelFileCommands::actionFileSaveAsExecute() {
    std::string message;
    Form.SetStatus("");
    TFinally end([&] { Form.SetStatus(message); });
    const TPausedPlayback paused(Form.Model);

    TFileDialog& dialog = Form.SaveDialog;
    switch (Form.ModelKind) {
    case mkMD3:
        dialog.DefaultExt = ".MD3";
        dialog.Filter = "Quake 3 model (.MD3)|*.MD3";
        dialog.FilterIndex = 1;
        dialog.Title = "Save a model";
        if (Form.Dialogs().ExecuteSave(dialog) && Form.CurrentMD3.SaveToFile(dialog.FileName)) {
            Form.Model.SetCaption(ExtractFileName(dialog.FileName));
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
        Form.Model.SetCaption(ExtractFileName(dialog.FileName));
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
