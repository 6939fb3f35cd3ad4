#include "shell/commands/ExportCommands.h"

#include <QCheckBox>

#include "export/uFrameExport.h"
#include "export/uGltfExport.h"
#include "models/uMDX.h"
#include "io/FileIO.h"
#include "shell/AnimationControls.h"
#include "shell/Controls.h"
#include "shell/MainActions.h"
#include "shell/MainWindow.h"
#include "shell/ShellScope.h"

namespace tarvel {

TExportCommands::TExportCommands(TForm1& form) : QObject(&form), Form(form) {
    Form.ConnectCommand(Form.Actions->actionModelMDMMDXframesToMD3,
                        [this] { actionModelMDMMDXframesToMD3Execute(); });
    Form.ConnectCommand(Form.Actions->actionFileExportGltf, [this] { actionFileExportGltfExecute(); });
}

void TExportCommands::actionModelMDMMDXframesToMD3Execute() {
    if (!IsSkeletal(Form.ModelKind)) return;
    QCheckBox* play = Form.AnimationControls->cbPlay;
    const bool wasPlaying = play->isChecked();
    play->setChecked(false);
    TFinally restore([&] { play->setChecked(wasPlaying); });
    Form.SetStatus("");

    const int start = Form.AnimationControls->tbStartFrame->value();
    const int end = Form.AnimationControls->tbEndFrame->value();
    // A mesh without an animation has no frame to export.
    if (start < 0 || end < start || end >= Form.Model.FrameCount()) return;
    const auto s = static_cast<std::uint32_t>(start);
    const auto e = static_cast<std::uint32_t>(end);
    if (Form.Dialogs().MessageBox(FrameExportQuestion(s, e), "Confirmation", TMsgButtons::YesNoCancel,
                                  TMsgIcon::Question) != TMsgResult::Yes)
        return;

    TFrameExportResult result;
    {
        TBusyCursor busy;
        busy.Start();
        if (!ExportFramesToMD3(Form.CurrentMDM, Form.CurrentMDX, s, e, Form.CurrentMD3, result)) {
            if (result.TooLarge) Form.SetStatus(FrameExportStatusText(s, e, {}, result));
            return;
        }
    }
    // The view poses the model held again for the frame it shows.
    Form.RedrawIfViewShowing();

    TFileDialog& dialog = Form.SaveDialog;
    dialog.DefaultExt = ".MD3";
    dialog.Filter = "Quake 3 model (.MD3)|*.MD3";
    dialog.FilterIndex = 1;
    dialog.Title = "Save a model";
    if (!Form.Dialogs().ExecuteSave(dialog) || !Form.CurrentMD3.SaveToFile(dialog.FileName)) return;
    const std::string caption = ExtractFileName(dialog.FileName);
    Form.SetModelCaption(caption);
    Form.SetStatus(FrameExportStatusText(s, e, caption, result));
}

void TExportCommands::actionFileExportGltfExecute() {
    const bool skeletal = IsSkeletal(Form.ModelKind);
    if (Form.ModelKind == mkNone) return;
    if (skeletal ? Form.CurrentMDX.Frames.empty() : Form.CurrentMD3.Header.NumFrames <= 0) {
        Form.SetStatus("Nothing to export: the model has no frames");
        return;
    }
    QCheckBox* play = Form.AnimationControls->cbPlay;
    const bool wasPlaying = play->isChecked();
    play->setChecked(false);
    TFinally restore([&] { play->setChecked(wasPlaying); });
    Form.SetStatus("");

    TFileDialog& dialog = Form.SaveDialog;
    dialog.DefaultExt = ".glb";
    dialog.Filter = "glTF binary (.glb)|*.glb|glTF with a .bin (.gltf)|*.gltf";
    dialog.FilterIndex = 1;
    dialog.Title = "Export glTF";
    if (!Form.Dialogs().ExecuteSave(dialog)) return;

    TGltfOptions options;
    const int fps = Form.AnimationControls->udFPS->Position();
    if (fps > 0) options.FPS = fps;
    options.Materials = Form.ExportMaterials();
    options.Generator = "Tarvel " TARVEL_VERSION;
    TGltfResult result;
    bool ok = false;
    {
        TBusyCursor busy;
        busy.Start();
        if (skeletal) {
            options.Animations = Form.Model.Animations.Frames;
            ok = ExportPlayerToGltf(Form.CurrentMDM, Form.CurrentMDX, options, dialog.FileName, result);
        } else {
            ok = ExportMD3ToGltf(Form.CurrentMD3, options, dialog.FileName, result);
        }
    }
    if (!ok) {
        Form.Dialogs().MessageBox("glTF export failed: " + result.Error, "Error", TMsgButtons::Ok,
                                  TMsgIcon::Error);
        return;
    }
    Form.SetStatus(GltfStatusText(ExtractFileName(dialog.FileName), result, skeletal));
}

} // namespace tarvel
