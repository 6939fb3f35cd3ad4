#include "shell/commands/MD3EditCommands.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QString>

#include <algorithm>
#include <cmath>

#include "io/FileIO.h"
#include "models/uTagFile.h"
#include "shell/MainActions.h"
#include "shell/MainWindow.h"
#include "shell/NumberFormat.h"
#include "shell/ShellScope.h"
#include "shell/TextConvert.h"
#include "shell/pages/SurfacesPage.h"
#include "shell/pages/TagsPage.h"

namespace tarvel {

TMD3EditCommands::TMD3EditCommands(TForm1& form) : QObject(&form), Form(form) {
    TMainActions& a = *Form.Actions;
    Form.ConnectCommand(a.actionFileAddframe, [this] { actionFileAddframeExecute(); });
    Form.ConnectCommand(a.actionFileAddframes, [this] { actionFileAddframesExecute(); });
    Form.ConnectCommand(a.actionFileAddframesequence, [this] { actionFileAddframesequenceExecute(); });
    Form.ConnectCommand(a.actionModelDeleteframe, [this] { actionModelDeleteframeExecute(); });
    Form.ConnectCommand(a.actionModelMD3Scale, [this] { actionModelMD3ScaleExecute(); });

    // The tag controls of the (hidden) "Adding Tags" group.
    connect(Form.tabTags->bTagFilename, &QPushButton::clicked, this,
            [this] { Form.RunCommand([this] { bTagFilenameClick(); }); });
    connect(Form.tabTags->bTagAddManually, &QPushButton::clicked, this,
            [this] { Form.RunCommand([this] { bTagAddManuallyClick(); }); });

    // The shader name: applied at once while "Confirm Changes" is off, on Enter while it is on.
    connect(Form.tabSurfaces, &TSurfacesPage::ShaderNameEntered, this,
            [this](const QString& text, bool byEnter) {
                Form.RunCommand([this, text, byEnter] {
                    if (byEnter == Form.Actions->actionSettingsConfirmchanges->isChecked())
                        ApplyShaderName(ToLatin1(text));
                });
            });
}

// Both frame-append commands: the chosen file's frames (the first, or all) go to the end of the model.
void TMD3EditCommands::AppendFramesFromFile(bool allFrames) {
    Form.SetStatus("");
    const std::string remembered = Form.OpenDialog.FileName;
    // The dialog's file name names the loaded model's file: it comes back whatever happens here.
    TFinally restore([&] { Form.OpenDialog.FileName = remembered; });
    Form.OpenDialog.FileName.clear();
    if (!Form.Dialogs().ExecuteOpen(Form.OpenDialog)) return;
    const std::string fileName = Form.OpenDialog.FileName;
    std::string message;
    const bool added = allFrames ? Form.CurrentMD3.AddFramesFromFile(fileName, message)
                                 : Form.CurrentMD3.AddFrameFromFile(fileName, message);
    // Back before the resources are resolved again: they are looked for beside the model, not the file read.
    Form.OpenDialog.FileName = remembered;
    if (!added) {
        Form.SetStatus(message);
        return;
    }
    Form.FillMD3Panels();
    Form.ResetAnimationControls();
    Form.ResolveResources();
    Form.Model.MarkChanged();
    const std::string name = ExtractFileName(fileName);
    Form.SetStatus(allFrames ? "All frames (of " + name + ") were added to the current model"
                             : "Frame[0] (of " + name + ") was added to the current model");
}

void TMD3EditCommands::actionFileAddframeExecute() {
    AppendFramesFromFile(false);
}

void TMD3EditCommands::actionFileAddframesExecute() {
    AppendFramesFromFile(true);
}

void TMD3EditCommands::actionFileAddframesequenceExecute() {
    Form.SetStatus("");
    const std::string remembered = Form.OpenDialogSequence.FileName;
    Form.OpenDialogSequence.FileName.clear();
    if (!Form.Dialogs().ExecuteOpen(Form.OpenDialogSequence)) return;
    TFinally restore([&] { Form.OpenDialogSequence.FileName = remembered; });

    std::vector<std::string> files = Form.OpenDialogSequence.Files;
    std::stable_sort(files.begin(), files.end(), [](const std::string& a, const std::string& b) {
        return FromUtf8(a).compare(FromUtf8(b), Qt::CaseInsensitive) < 0;
    });
    std::size_t appended = 0;
    std::string failure;
    for (const std::string& file : files) {
        std::string message;
        if (!Form.CurrentMD3.AddFrameFromFile(file, message)) {
            failure = message;
            break;
        }
        ++appended;
    }
    if (appended > 0) {
        // The frames appended before a failure stay in the model: the pages and the animation controls show
        // them and the caption marks the change.
        Form.FillMD3Panels();
        Form.ResetAnimationControls();
        Form.ResolveResources();
        Form.Model.MarkChanged();
    }
    if (!failure.empty())
        Form.SetStatus(failure);
    else
        Form.SetStatus("Frame[0] (of " + std::to_string(files.size()) +
                       " files) were added to the current model");
}

void TMD3EditCommands::actionModelDeleteframeExecute() {
    Form.SetStatus("");
    const int n = Form.CurrentFrame;
    const THeader& h = Form.CurrentMD3.Header;
    if (h.NumFrames <= 1 || n < 0 || n >= h.NumFrames) return;
    const std::string frame = "Frame[" + std::to_string(n) + "]";
    if (Form.Dialogs().MessageBox("Are You sure You want to remove the current frame?.. " + frame + " ?",
                                  "Confirmation", TMsgButtons::YesNoCancel,
                                  TMsgIcon::Question) != TMsgResult::Yes)
        return;
    Form.CurrentMD3.DeleteFrame(n);
    Form.FillMD3Panels();
    Form.Model.MarkChanged();
    Form.ClampAnimationControls();
    Form.SetStatus(frame + " has been removed");
}

void TMD3EditCommands::actionModelMD3ScaleExecute() {
    Form.SetStatus("");
    if (Form.ModelKind != mkMD3) return;
    std::string text;
    if (!Form.Dialogs().InputQuery("Enter the scaling factor", "Scaling Factor", text)) return;
    double value = 0.0;
    if (!TryStrToFloat(text, value)) return;
    const auto f = static_cast<float>(value);
    if (f == 1.0f || !std::isfinite(f)) return;

    const bool clamped = Form.CurrentMD3.Scale(f);

    Form.FillMD3Panels();
    std::string status = "Model scaled by factor " + text;
    if (clamped) status += " (vertices beyond +-512 units were clamped to the MD3 limit)";
    Form.SetStatus(status);
    Form.ResetAnimationControls();
    Form.ResetView();
}

void TMD3EditCommands::bTagFilenameClick() {
    if (!Form.Dialogs().ExecuteOpen(Form.TagOpenDialog)) return;
    Form.tabTags->leTagFilename->setText(FromUtf8(ExtractFileName(Form.TagOpenDialog.FileName)));
    if (LoadTagFile(Form.CurrentMD3, Form.TagOpenDialog.FileName)) Form.Model.MarkChanged();
}

void TMD3EditCommands::bTagAddManuallyClick() {
    TTagsPage& tags = *Form.tabTags;
    Form.SetStatus("");
    TMD3Tag tag;
    NameToArray(ToLatin1(tags.leTagName->text()), tag.Name);
    double x = 0.0, y = 0.0, z = 0.0;
    if (!TryStrToFloat(ToUtf8(tags.leTagOriginX->text()), x) ||
        !TryStrToFloat(ToUtf8(tags.leTagOriginY->text()), y) ||
        !TryStrToFloat(ToUtf8(tags.leTagOriginZ->text()), z)) {
        Form.SetStatus("Error converting user-input data");
        return;
    }
    tag.Origin = TVector{static_cast<float>(x), static_cast<float>(y), static_cast<float>(z)};
    tag.Axis.Rows[0] = TVector{1.0f, 0.0f, 0.0f};
    tag.Axis.Rows[1] = TVector{0.0f, 1.0f, 0.0f};
    tag.Axis.Rows[2] = TVector{0.0f, 0.0f, 1.0f};
    Form.CurrentMD3.AddTag(tag);
    Form.Model.MarkChanged();
    for (QLineEdit* e : {tags.leTagName, tags.leTagOriginX, tags.leTagOriginY, tags.leTagOriginZ})
        e->clear();
    Form.SetStatus("New tag added");
}

void TMD3EditCommands::ApplyShaderName(const std::string& text) {
    const int surface = Form.tabSurfaces->cbNamesSurfaces->currentIndex();
    if (surface < 0) return;
    switch (Form.ModelKind) {
    case mkMD3:
        Form.CurrentMD3.SetShaderName(surface, text);
        Form.Model.MarkChanged();
        break;
    case mkMDM:
    case mkMDS:
        Form.CurrentMDM.SetSurfaceShader(surface, text);
        Form.Model.MarkChanged();
        break;
    case mkNone:
        break;
    }
}

} // namespace tarvel
