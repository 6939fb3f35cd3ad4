#include "shell/commands/ExportCommands.h"

#include "export/uFrameExport.h"
#include "export/uGltfExport.h"
#include "models/uMDX.h"
#include "io/FileIO.h"
#include "shell/MainActions.h"
#include "shell/RunLongObjects.h"
#include "shell/commands/CommandHost.h"
#include "shell/ShellScope.h"

namespace tarvel {

TExportCommands::TExportCommands(ICommandHost& host) : QObject(host.Owner()), Host(host) {
    Host.ConnectCommand(Host.Actions().actionModelMDMMDXframesToMD3,
                        [this] { actionModelMDMMDXframesToMD3Execute(); });
    Host.ConnectCommand(Host.Actions().actionFileExportGltf, [this] { actionFileExportGltfExecute(); });
}

void TExportCommands::actionModelMDMMDXframesToMD3Execute() {
    if (!IsSkeletal(Host.Document().Kind)) return;
    const TPausedPlayback paused(Host.Document());
    Host.SetStatus("");

    int start = 0;
    int end = 0;
    Host.FrameRange(start, end);
    // A mesh without an animation has no frame to export.
    if (start < 0 || end < start || end >= Host.Document().FrameCount()) return;
    const auto s = static_cast<std::uint32_t>(start);
    const auto e = static_cast<std::uint32_t>(end);
    if (Host.Dialogs().MessageBox(FrameExportQuestion(s, e), "Confirmation", TMsgButtons::YesNoCancel,
                                  TMsgIcon::Question) != TMsgResult::Yes)
        return;

    TFrameExportResult result;
    {
        TBusyCursor busy;
        busy.Start();
        if (!ExportFramesToMD3(Host.Document().MDM, Host.Document().MDX, s, e, FramesMD3, result)) {
            if (result.TooLarge) Host.SetStatus(FrameExportStatusText(s, e, {}, result));
            return;
        }
    }
    // The view poses the model held again for the frame it shows.
    Host.RedrawIfViewShowing();

    TFileDialog& dialog = Host.FileDialogs().SaveDialog;
    dialog.DefaultExt = ".MD3";
    dialog.Filter = "Quake 3 model (.MD3)|*.MD3";
    dialog.FilterIndex = 1;
    dialog.Title = "Save a model";
    if (!Host.Dialogs().ExecuteSave(dialog) || !FramesMD3.SaveToFile(dialog.FileName)) return;
    const std::string caption = ExtractFileName(dialog.FileName);
    Host.Document().SetCaption(caption);
    Host.SetStatus(FrameExportStatusText(s, e, caption, result));
}

void TExportCommands::actionFileExportGltfExecute() {
    const bool skeletal = IsSkeletal(Host.Document().Kind);
    if (Host.Document().Kind == mkNone) return;
    if (skeletal ? Host.Document().MDX.Frames.empty() : Host.Document().MD3.Header.NumFrames <= 0) {
        Host.SetStatus("Nothing to export: the model has no frames");
        return;
    }
    const TPausedPlayback paused(Host.Document());
    Host.SetStatus("");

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
    std::string name = ExtractFileName(Host.Document().Caption());
    name = ChangeFileExt(name.empty() ? std::string("model") : name, "");
    const std::string folder =
        dialog.FileName.empty() ? Host.Document().ModelDir : ExtractFilePath(dialog.FileName);
    dialog.FileName = folder + name + extension();
    if (!Host.Dialogs().ExecuteSave(dialog)) return;
    std::string file = dialog.FileName;
    if (GltfFormatOf(file) == TGltfFormat::None) file += extension();

    TGltfOptions options;
    const int fps = Host.PlaybackFPS();
    if (fps > 0) options.FPS = fps;
    options.Materials = Host.ExportMaterials();
    options.Generator = "Tarvel " TARVEL_VERSION;
    TGltfResult result;
    bool ok = false;
    {
        TBusyCursor busy;
        busy.Start();
        Host.SetStatus("Exporting to glTF...");
        if (skeletal) {
            options.Animations = Host.Document().Animations.Frames;
            // The export works on copies: the window goes on painting the model held meanwhile.
            Host.RunAside(
                [&ok, &result, options, file, mesh = Host.Document().MDM, animation = Host.Document().MDX] {
                    ok = ExportPlayerToGltf(mesh, animation, options, file, result);
                });
        } else {
            Host.RunAside([&ok, &result, options, file, md3 = Host.Document().MD3] {
                ok = ExportMD3ToGltf(md3, options, file, result);
            });
        }
        Host.SetStatus("");
    }
    if (!ok) {
        Host.Dialogs().MessageBox("glTF export failed: " + result.Error, "Error", TMsgButtons::Ok,
                                  TMsgIcon::Error);
        return;
    }
    Host.SetStatus(GltfStatusText(ExtractFileName(file), result, skeletal));
}

} // namespace tarvel
