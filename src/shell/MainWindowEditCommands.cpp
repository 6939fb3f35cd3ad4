// The MD3 editing commands: frames appended from other files or deleted, scaling, and tags read from a ".tag"
// file or typed in by hand.
#include "shell/MainWindow.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QString>

#include <algorithm>
#include <cmath>
#include <limits>

#include "io/FileIO.h"
#include "math/uCalc.h"
#include "models/uTagFile.h"
#include "shell/NumberFormat.h"
#include "shell/ShellScope.h"

namespace tarvel {

// Both frame-append commands: the chosen file's frames (the first, or all) go to the end of the model.
void TForm1::AppendFramesFromFile(bool allFrames) {
    SetStatus("");
    const std::string remembered = OpenDialog.FileName;
    // The dialog's file name names the loaded model's file: it comes back whatever happens here.
    TFinally restore([&] { OpenDialog.FileName = remembered; });
    OpenDialog.FileName.clear();
    if (!Dialogs_.ExecuteOpen(OpenDialog)) return;
    const std::string fileName = OpenDialog.FileName;
    std::string message;
    const bool added = allFrames ? CurrentMD3.AddFramesFromFile(fileName, message)
                                 : CurrentMD3.AddFrameFromFile(fileName, message);
    if (!added) {
        SetStatus(message);
        return;
    }
    FillMD3Panels();
    ResetAnimationControls();
    ResolveResources();
    MarkModelChanged();
    const std::string name = ExtractFileName(fileName);
    SetStatus(allFrames ? "All frames (of " + name + ") were added to the current model"
                        : "Frame[0] (of " + name + ") was added to the current model");
}

void TForm1::actionFileAddframeExecute() {
    AppendFramesFromFile(false);
}

void TForm1::actionFileAddframesExecute() {
    AppendFramesFromFile(true);
}

void TForm1::actionFileAddframesequenceExecute() {
    SetStatus("");
    const std::string remembered = OpenDialogSequence.FileName;
    OpenDialogSequence.FileName.clear();
    if (!Dialogs_.ExecuteOpen(OpenDialogSequence)) return;
    TFinally restore([&] { OpenDialogSequence.FileName = remembered; });

    std::vector<std::string> files = OpenDialogSequence.Files;
    std::stable_sort(files.begin(), files.end(), [](const std::string& a, const std::string& b) {
        return QString::fromStdString(a).compare(QString::fromStdString(b), Qt::CaseInsensitive) < 0;
    });
    std::size_t appended = 0;
    std::string failure;
    for (const std::string& file : files) {
        std::string message;
        if (!CurrentMD3.AddFrameFromFile(file, message)) {
            failure = message;
            break;
        }
        ++appended;
    }
    if (appended > 0) {
        // The frames appended before a failure stay in the model: the pages and the animation controls show
        // them and the caption marks the change.
        FillMD3Panels();
        ResetAnimationControls();
        ResolveResources();
        MarkModelChanged();
    }
    if (!failure.empty())
        SetStatus(failure);
    else
        SetStatus("Frame[0] (of " + std::to_string(files.size()) + " files) were added to the current model");
}

void TForm1::actionModelDeleteframeExecute() {
    SetStatus("");
    const int n = CurrentFrame;
    const THeader& h = CurrentMD3.Header;
    if (h.NumFrames <= 1 || n < 0 || n >= h.NumFrames) return;
    const std::string frame = "Frame[" + std::to_string(n) + "]";
    if (Dialogs_.MessageBox("Are You sure You want to remove the current frame?.. " + frame + " ?",
                            "Confirmation", TMsgButtons::YesNoCancel, TMsgIcon::Question) != TMsgResult::Yes)
        return;
    CurrentMD3.DeleteFrame(n);
    FillMD3Panels();
    MarkModelChanged();
    ClampAnimationControls();
    SetStatus(frame + " has been removed");
}

namespace {

// The nearest int16 (ties to even); values outside the range are clamped, and clamped tells so.
std::int16_t ScaledCoordinate(std::int16_t value, float factor, bool& clamped) {
    const double v = std::nearbyint(static_cast<double>(value) * static_cast<double>(factor));
    if (v > std::numeric_limits<std::int16_t>::max()) {
        clamped = true;
        return std::numeric_limits<std::int16_t>::max();
    }
    if (v < std::numeric_limits<std::int16_t>::min()) {
        clamped = true;
        return std::numeric_limits<std::int16_t>::min();
    }
    return static_cast<std::int16_t>(v);
}

} // namespace

void TForm1::actionModelMD3ScaleExecute() {
    SetStatus("");
    if (ModelKind != mkMD3) return;
    std::string text;
    if (!Dialogs_.InputQuery("Enter the scaling factor", "Scaling Factor", text)) return;
    double value = 0.0;
    if (!TryStrToFloat(text, value)) return;
    const auto f = static_cast<float>(value);
    if (f == 1.0f || !std::isfinite(f)) return;

    THeader& h = CurrentMD3.Header;
    for (TMD3Frame& frame : h.Frames) {
        frame.BoundsMin = VectorScale(frame.BoundsMin, f);
        frame.BoundsMax = VectorScale(frame.BoundsMax, f);
        frame.LocalOrigin = VectorScale(frame.LocalOrigin, f);
        frame.Radius *= f;
    }
    for (TMD3Tag& tag : h.Tags) {
        tag.Origin = VectorScale(tag.Origin, f);
        for (TVector& row : tag.Axis.Rows)
            row = VectorScale(row, f);
    }
    bool clamped = false;
    for (TSurface& s : h.Surfaces)
        for (TMD3Vertex& v : s.Vertices) {
            v.X = ScaledCoordinate(v.X, f, clamped);
            v.Y = ScaledCoordinate(v.Y, f, clamped);
            v.Z = ScaledCoordinate(v.Z, f, clamped);
        }

    FillMD3Panels();
    std::string status = "Model scaled by factor " + text;
    if (clamped) status += " (vertices beyond +-512 units were clamped to the MD3 limit)";
    SetStatus(status);
    ResetAnimationControls();
    ResetView();
}

void TForm1::bTagFilenameClick() {
    if (!Dialogs_.ExecuteOpen(TagOpenDialog)) return;
    leTagFilename->setText(QString::fromStdString(ExtractFileName(TagOpenDialog.FileName)));
    if (LoadTagFile(CurrentMD3, TagOpenDialog.FileName)) MarkModelChanged();
}

void TForm1::bTagAddManuallyClick() {
    SetStatus("");
    TMD3Tag tag;
    NameToArray(leTagName->text().toLatin1().toStdString(), tag.Name);
    double x = 0.0, y = 0.0, z = 0.0;
    if (!TryStrToFloat(leTagOriginX->text().toStdString(), x) ||
        !TryStrToFloat(leTagOriginY->text().toStdString(), y) ||
        !TryStrToFloat(leTagOriginZ->text().toStdString(), z)) {
        SetStatus("Error converting user-input data");
        return;
    }
    tag.Origin = TVector{static_cast<float>(x), static_cast<float>(y), static_cast<float>(z)};
    tag.Axis.Rows[0] = TVector{1.0f, 0.0f, 0.0f};
    tag.Axis.Rows[1] = TVector{0.0f, 1.0f, 0.0f};
    tag.Axis.Rows[2] = TVector{0.0f, 0.0f, 1.0f};
    CurrentMD3.AddTag(tag);
    MarkModelChanged();
    for (QLineEdit* e : {leTagName, leTagOriginX, leTagOriginY, leTagOriginZ})
        e->clear();
    SetStatus("New tag added");
}

} // namespace tarvel
