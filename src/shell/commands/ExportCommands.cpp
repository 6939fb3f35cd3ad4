#include "shell/commands/ExportCommands.h"

#include <QCheckBox>
#include <QCoreApplication>

#include <chrono>
#include <future>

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
    const TPausedPlayback paused(Form.Model);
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
        if (!ExportFramesToMD3(Form.CurrentMDM, Form.CurrentMDX, s, e, FramesMD3, result)) {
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
    if (!Form.Dialogs().ExecuteSave(dialog) || !FramesMD3.SaveToFile(dialog.FileName)) return;
    const std::string caption = ExtractFileName(dialog.FileName);
    Form.Model.SetCaption(caption);
    Form.SetStatus(FrameExportStatusText(s, e, caption, result));
}

namespace {

// Runs work on a thread of its own while the window goes on painting (no input reaches it meanwhile), so a
// long export never leaves a frozen window. Files dropped meanwhile wait until it is done.
template <typename TWork> auto RunAside(TForm1& form, TWork work) {
    ++form.WorkAside;
    TFinally done([&form] { --form.WorkAside; });
    auto task = std::async(std::launch::async, std::move(work));
    while (task.wait_for(std::chrono::milliseconds(15)) != std::future_status::ready)
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    return task.get();
}

} // namespace

void TExportCommands::actionFileExportGltfExecute() {
    const bool skeletal = IsSkeletal(Form.ModelKind);
    if (Form.ModelKind == mkNone) return;
    if (skeletal ? Form.CurrentMDX.Frames.empty() : Form.CurrentMD3.Header.NumFrames <= 0) {
        Form.SetStatus("Nothing to export: the model has no frames");
        return;
    }
    const TPausedPlayback paused(Form.Model);
    Form.SetStatus("");

    // The dialog offers the model's name with the chosen form's extension, in the folder of the last export
    // (else the model's).
    TFileDialog& dialog = GltfDialog;
    dialog.Title = "Export glTF";
    dialog.Filter = "glTF binary (.glb)|*.glb|glTF with a .bin (.gltf)|*.gltf";
    dialog.OverwritePrompt = true;
    const auto extension = [&dialog] {
        return dialog.FilterIndex == 2 ? std::string(".gltf") : std::string(".glb");
    };
    dialog.DefaultExt = extension();
    std::string name = ExtractFileName(Form.Model.Caption());
    name = ChangeFileExt(name.empty() ? std::string("model") : name, "");
    const std::string folder = dialog.FileName.empty() ? Form.ModelDir : ExtractFilePath(dialog.FileName);
    dialog.FileName = folder + name + extension();
    if (!Form.Dialogs().ExecuteSave(dialog)) return;
    std::string file = dialog.FileName;
    if (GltfFormatOf(file) == TGltfFormat::None) file += extension();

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
        Form.SetStatus("Exporting to glTF...");
        if (skeletal) {
            options.Animations = Form.Model.Animations.Frames;
            ok =
                RunAside(Form, [&result, options, file, mesh = Form.CurrentMDM, animation = Form.CurrentMDX] {
                    return ExportPlayerToGltf(mesh, animation, options, file, result);
                });
        } else {
            ok = RunAside(Form, [&result, options, file, md3 = Form.CurrentMD3] {
                return ExportMD3ToGltf(md3, options, file, result);
            });
        }
        Form.SetStatus("");
    }
    if (!ok) {
        Form.Dialogs().MessageBox("glTF export failed: " + result.Error, "Error", TMsgButtons::Ok,
                                  TMsgIcon::Error);
        return;
    }
    Form.SetStatus(GltfStatusText(ExtractFileName(file), result, skeletal));
}

} // namespace tarvel
