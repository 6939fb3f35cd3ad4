#include "shell/commands/ModelFileCommands.h"

#include <QCheckBox>

#include "io/FileIO.h"
#include "shell/AnimationControls.h"
#include "shell/MainActions.h"
#include "shell/MainWindow.h"
#include "shell/ShellScope.h"
#include "shell/commands/ArchiveCommands.h"

namespace tarvel {

TModelFileCommands::TModelFileCommands(TForm1& form) : QObject(&form), Form(form) {
    TMainActions& a = *Form.Actions;
    Form.ConnectCommand(a.actionFileLoad, [this] { actionFileLoadExecute(); });
    Form.ConnectCommand(a.actionFileSaveAs, [this] { actionFileSaveAsExecute(); });
    Form.ConnectCommand(a.actionModelClear, [this] { actionModelClearExecute(); });
    Form.ConnectCommand(a.actionFileExit, [this] { actionFileExitExecute(); });
}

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
        Form.CompleteMD3Load(fileName, ExtractFileName(fileName), "MD3 loaded");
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
    case mkMDS:
        // Saving a player model (MDM then MDX) comes with the player-model commands.
        break;
    case mkNone:
        break;
    }
}

void TModelFileCommands::actionModelClearExecute() {
    Form.ModelSource = msNone;
    Form.ModelKind = mkNone;
    Form.CurrentMD3.Clear();
    Form.Model.ClearSkeletal();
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
