#include "shell/commands/MD3EditCommands.h"

#include <QString>

#include <algorithm>
#include <cmath>

#include "io/FileIO.h"
#include "models/uTagFile.h"
#include "shell/MainActions.h"
#include "shell/RunLongObjects.h"
#include "shell/commands/CommandHost.h"
#include "shell/NumberFormat.h"
#include "shell/ShellScope.h"
#include "shell/TextConvert.h"

namespace tarvel {

TMD3EditCommands::TMD3EditCommands(ICommandHost& host) : QObject(host.Owner()), Host(host) {
    TMainActions& a = Host.Actions();
    Host.ConnectCommand(a.actionFileAddframe, [this] { actionFileAddframeExecute(); });
    Host.ConnectCommand(a.actionFileAddframes, [this] { actionFileAddframesExecute(); });
    Host.ConnectCommand(a.actionFileAddframesequence, [this] { actionFileAddframesequenceExecute(); });
    Host.ConnectCommand(a.actionModelDeleteframe, [this] { actionModelDeleteframeExecute(); });
    Host.ConnectCommand(a.actionModelMD3Scale, [this] { actionModelMD3ScaleExecute(); });
}

// Both frame-append commands: the chosen file's frames (the first, or all) go to the end of the model.
void TMD3EditCommands::AppendFramesFromFile(bool allFrames) {
    Host.SetStatus("");
    const std::string remembered = Host.FileDialogs().OpenDialog.FileName;
    // The dialog's file name names the loaded model's file: it comes back whatever happens here.
    TFinally restore([&] { Host.FileDialogs().OpenDialog.FileName = remembered; });
    Host.FileDialogs().OpenDialog.FileName.clear();
    if (!Host.Dialogs().ExecuteOpen(Host.FileDialogs().OpenDialog)) return;
    const std::string fileName = Host.FileDialogs().OpenDialog.FileName;
    std::string message;
    const bool added = allFrames ? Host.Document().MD3.AddFramesFromFile(fileName, message)
                                 : Host.Document().MD3.AddFrameFromFile(fileName, message);
    // Back before the resources are resolved again: they are looked for beside the model, not the file read.
    Host.FileDialogs().OpenDialog.FileName = remembered;
    if (!added) {
        Host.SetStatus(message);
        return;
    }
    Host.ShowModel();
    Host.ResetAnimationControls();
    Host.ResolveResources();
    Host.Document().MarkChanged();
    const std::string name = ExtractFileName(fileName);
    Host.SetStatus(allFrames ? "All frames (of " + name + ") were added to the current model"
                             : "Frame[0] (of " + name + ") was added to the current model");
}

void TMD3EditCommands::actionFileAddframeExecute() {
    AppendFramesFromFile(false);
}

void TMD3EditCommands::actionFileAddframesExecute() {
    AppendFramesFromFile(true);
}

void TMD3EditCommands::actionFileAddframesequenceExecute() {
    Host.SetStatus("");
    const std::string remembered = Host.FileDialogs().OpenDialogSequence.FileName;
    Host.FileDialogs().OpenDialogSequence.FileName.clear();
    if (!Host.Dialogs().ExecuteOpen(Host.FileDialogs().OpenDialogSequence)) return;
    TFinally restore([&] { Host.FileDialogs().OpenDialogSequence.FileName = remembered; });

    std::vector<std::string> files = Host.FileDialogs().OpenDialogSequence.Files;
    std::stable_sort(files.begin(), files.end(), [](const std::string& a, const std::string& b) {
        return FromUtf8(a).compare(FromUtf8(b), Qt::CaseInsensitive) < 0;
    });
    std::size_t appended = 0;
    std::string failure;
    for (const std::string& file : files) {
        std::string message;
        if (!Host.Document().MD3.AddFrameFromFile(file, message)) {
            failure = message;
            break;
        }
        ++appended;
    }
    if (appended > 0) {
        // The frames appended before a failure stay in the model: the pages and the animation controls show
        // them and the caption marks the change.
        Host.ShowModel();
        Host.ResetAnimationControls();
        Host.ResolveResources();
        Host.Document().MarkChanged();
    }
    if (!failure.empty())
        Host.SetStatus(failure);
    else
        Host.SetStatus("Frame[0] (of " + std::to_string(files.size()) +
                       " files) were added to the current model");
}

void TMD3EditCommands::actionModelDeleteframeExecute() {
    Host.SetStatus("");
    const int n = Host.CurrentFrame();
    const THeader& h = Host.Document().MD3.Header;
    if (h.NumFrames <= 1 || n < 0 || n >= h.NumFrames) return;
    const std::string frame = "Frame[" + std::to_string(n) + "]";
    if (Host.Dialogs().MessageBox("Are You sure You want to remove the current frame?.. " + frame + " ?",
                                  "Confirmation", TMsgButtons::YesNoCancel,
                                  TMsgIcon::Question) != TMsgResult::Yes)
        return;
    Host.Document().MD3.DeleteFrame(n);
    Host.ShowModel();
    Host.Document().MarkChanged();
    Host.ClampAnimationControls();
    Host.SetStatus(frame + " has been removed");
}

void TMD3EditCommands::actionModelMD3ScaleExecute() {
    Host.SetStatus("");
    if (Host.Document().Kind != mkMD3) return;
    std::string text;
    if (!Host.Dialogs().InputQuery("Enter the scaling factor", "Scaling Factor", text)) return;
    double value = 0.0;
    if (!TryStrToFloat(text, value)) return;
    const auto f = static_cast<float>(value);
    if (f == 1.0f || !std::isfinite(f)) return;

    const bool clamped = Host.Document().MD3.Scale(f);

    Host.ShowModel();
    std::string status = "Model scaled by factor " + text;
    if (clamped) status += " (vertices beyond +-512 units were clamped to the MD3 limit)";
    Host.SetStatus(status);
    Host.ResetAnimationControls();
    Host.ResetView();
}

void TMD3EditCommands::bTagFilenameClick() {
    if (!Host.Dialogs().ExecuteOpen(Host.FileDialogs().TagOpenDialog)) return;
    Host.ShowTagFile(ExtractFileName(Host.FileDialogs().TagOpenDialog.FileName));
    if (LoadTagFile(Host.Document().MD3, Host.FileDialogs().TagOpenDialog.FileName))
        Host.Document().MarkChanged();
}

void TMD3EditCommands::bTagAddManuallyClick() {
    const TTypedTag typed = Host.TypedTag();
    Host.SetStatus("");
    TMD3Tag tag;
    NameToArray(typed.Name, tag.Name);
    double x = 0.0, y = 0.0, z = 0.0;
    if (!TryStrToFloat(typed.OriginX, x) || !TryStrToFloat(typed.OriginY, y) ||
        !TryStrToFloat(typed.OriginZ, z)) {
        Host.SetStatus("Error converting user-input data");
        return;
    }
    tag.Origin = TVector{static_cast<float>(x), static_cast<float>(y), static_cast<float>(z)};
    tag.Axis.Rows[0] = TVector{1.0f, 0.0f, 0.0f};
    tag.Axis.Rows[1] = TVector{0.0f, 1.0f, 0.0f};
    tag.Axis.Rows[2] = TVector{0.0f, 0.0f, 1.0f};
    Host.Document().MD3.AddTag(tag);
    Host.Document().MarkChanged();
    Host.ClearTypedTag();
    Host.SetStatus("New tag added");
}

void TMD3EditCommands::ApplyShaderName(const std::string& text) {
    const int surface = Host.ChosenSurface();
    if (surface < 0) return;
    switch (Host.Document().Kind) {
    case mkMD3:
        Host.Document().MD3.SetShaderName(surface, text);
        Host.Document().MarkChanged();
        break;
    case mkMDM:
    case mkMDS:
        Host.Document().MDM.SetSurfaceShader(surface, text);
        Host.Document().MarkChanged();
        break;
    case mkNone:
        break;
    }
}

} // namespace tarvel
