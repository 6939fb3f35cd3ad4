#include "shell/commands/MapImportCommands.h"

#include "shell/MainActions.h"
#include "shell/MainWindow.h"

namespace tarvel {

TMapImportCommands::TMapImportCommands(TForm1& form) : QObject(&form), Form(form) {
    Form.ConnectCommand(Form.Actions->actionFileImportMapAsMD3,
                        [this] { actionFileImportMapAsMD3Execute(); });
}

void TMapImportCommands::actionFileImportMapAsMD3Execute() {
    Form.LoadFromDialog(Form.MapOpenDialog, TFileFormat::Map);
}

} // namespace tarvel
