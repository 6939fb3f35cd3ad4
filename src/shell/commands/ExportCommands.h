// The export commands: File › "Export Frames-range To MD3" (the player model held, posed frame by frame over
// the range of the start and end bars, written as a vertex-animated MD3) and "Export glTF..." (the model
// held, with its frames or animations and the textures the view shows, as glTF 2.0).
#pragma once

#include <QObject>

#include "models/uMD3.h"
#include "shell/Dialogs.h"

namespace tarvel {

class ICommandHost;

class TExportCommands : public QObject {
  public:
    explicit TExportCommands(ICommandHost& host);

    void actionModelMDMMDXframesToMD3Execute();
    void actionFileExportGltfExecute();

    // The save dialog of "Export glTF...": its own, so that the model's save dialog keeps its file name.
    TFileDialog GltfDialog;
    // The MD3 that "Export Frames-range To MD3" builds and saves: its own, so that the window's CurrentMD3 is
    // left alone while the player model is held. Made anew by every export.
    TMD3 FramesMD3;

  private:
    ICommandHost& Host;
};

} // namespace tarvel
