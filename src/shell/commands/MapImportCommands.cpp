#include "shell/commands/MapImportCommands.h"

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
    Form.RunModelLoad(nullptr, [this](TBusyCursor& busy, bool&) { ImportMap(busy); });
}

void TMapImportCommands::ImportMap(TBusyCursor& busy) {
    TFileDialog& dialog = Form.MapOpenDialog;
    dialog.FileName.clear();
    if (!Form.Dialogs().ExecuteOpen(dialog)) return;
    const std::string fileName = dialog.FileName;
    TMD3 converted;
    TMapConvertResult result;
    if (!ReadMap(fileName, converted, result)) return;

    busy.Start();
    Form.TakeOverMD3(converted);
    Form.ModelSource = msDisk;
    Form.ModelKind = mkMD3;
    // Textures are looked for beside the last MD3 opened from disk, not beside the map.
    const std::string& md3File = Form.OpenDialog.FileName;
    Form.ModelDir = md3File.empty() ? std::string() : ExtractFilePath(md3File);
    Form.CompleteLoad(fileName, ExtractFileName(fileName), MapConvertStatusText(result));
}

bool TMapImportCommands::ReadMap(const std::string& fileName, TMD3& converted, TMapConvertResult& result) {
    TLevelMap& map = Form.Objects().LevelMap;
    // Map textures are located through the texture manager's search folders.
    map.TextureLoader = &Form.GLContext.Textures;
    if (!map.LoadFromFile(fileName)) return false;
    // The conversion fills a model of its own: a map that cannot be converted leaves the loaded model alone.
    if (!map.ConvertToMD3(converted, &result)) {
        if (!result.Message.empty()) Form.Dialogs().ShowMessage(result.Message);
        return false;
    }
    return true;
}

} // namespace tarvel
