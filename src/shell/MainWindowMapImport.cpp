// "Load .MAP From File...": a level map's brushes converted into a one-frame MD3 that becomes the current
// model.
#include <QCheckBox>
#include <QLineEdit>

#include "io/FileIO.h"
#include "mapimport/uMap.h"
#include "shell/MainWindow.h"
#include "shell/ShellScope.h"

namespace tarvel {

void TForm1::actionFileImportMapAsMD3Execute() {
    RunModelLoad(nullptr, [this](TBusyCursor& busy, bool&) { ImportMap(busy); });
}

void TForm1::ImportMap(TBusyCursor& busy) {
    MapOpenDialog.FileName.clear();
    if (!Dialogs_.ExecuteOpen(MapOpenDialog)) return;
    const std::string fileName = MapOpenDialog.FileName;
    TLevelMap& map = Objects_.LevelMap;
    // Map textures are located through the texture manager's search folders.
    map.TextureLoader = &GLContext.Textures;
    if (!map.LoadFromFile(fileName)) return;
    // The conversion fills a model of its own: a map that cannot be converted leaves the loaded model alone.
    TMD3 converted;
    TMapConvertResult result;
    if (!map.ConvertToMD3(converted, &result)) {
        if (!result.Message.empty()) Dialogs_.ShowMessage(result.Message);
        return;
    }

    busy.Start();
    TakeOverMD3(converted);
    ModelSource = msDisk;
    ModelKind = mkMD3;
    // Textures are looked for beside the last MD3 opened from disk, not beside the map.
    ModelDir = OpenDialog.FileName.empty() ? std::string() : ExtractFilePath(OpenDialog.FileName);
    CompleteMD3Load(fileName, ExtractFileName(fileName), MapConvertStatusText(result));
}

} // namespace tarvel
