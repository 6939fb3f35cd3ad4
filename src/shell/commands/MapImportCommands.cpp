#include "shell/commands/MapImportCommands.h"

#include "document/uLoadedModel.h"
#include "io/FileIO.h"
#include "mapimport/uMap.h"
#include "shell/MainActions.h"
#include "shell/MainWindow.h"
#include "shell/ShellScope.h"

namespace tarvel {

TMapImportCommands::TMapImportCommands(TForm1& form) : QObject(&form), Form(form) {
    Form.ConnectCommand(Form.Actions->actionFileImportMapAsMD3,
                        [this] { actionFileImportMapAsMD3Execute(); });
}

void TMapImportCommands::actionFileImportMapAsMD3Execute() {
    Form.RunModelLoad([this](TBusyCursor& busy) {
        TFileDialog& dialog = Form.MapOpenDialog;
        dialog.FileName.clear();
        if (!Form.Dialogs().ExecuteOpen(dialog)) return;
        const std::string fileName = dialog.FileName;
        TLoadedModel loaded;
        std::string reason;
        if (!ReadModelFile(TFileFormat::Map, fileName, Form.ReadOptions(), loaded, reason)) return;
        busy.Start();
        Form.ReplaceModel(loaded, {msDisk, fileName, {}, TLoadPath::Menu});
    });
}

} // namespace tarvel
