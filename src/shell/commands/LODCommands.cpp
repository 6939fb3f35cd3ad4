#include "shell/commands/LODCommands.h"

#include <QCheckBox>
#include <QLabel>
#include <QSlider>
#include <QSpinBox>

#include <algorithm>

#include "lod/uCollapseMap.h"
#include "models/uMD3.h"
#include "shell/Dialogs.h"
#include "shell/MainActions.h"
#include "shell/MainWindow.h"
#include "shell/ShellScope.h"
#include "shell/TextConvert.h"
#include "shell/pages/LODGroup.h"
#include "shell/pages/ViewPage.h"

namespace tarvel {

std::string CalculateLODStatusText(std::uint32_t wanted, std::uint32_t used) {
    if (wanted == used) return "LOD calculated (frame " + std::to_string(used) + ")";
    return "LOD calculated with frame " + std::to_string(used) + ": the animation has no frame " +
           std::to_string(wanted);
}

TLODCommands::TLODCommands(TForm1& form) : QObject(&form), Form(form) {
    TLODGroup& group = *Form.tabView->gbLOD;
    Form.ConnectCommand(Form.Actions->actionModelMDMMDXCalculateLOD,
                        [this] { actionModelMDMMDXCalculateLODExecute(); });
    connect(group.seLODSurfaceNr, &QSpinBox::valueChanged, this,
            [this] { Form.RunCommand([this] { seLODSurfaceNrChange(); }); });
    connect(group.tbLODMinimum, &QSlider::valueChanged, this, [this] {
        if (!Form.tabView->gbLOD->Showing()) Form.RunCommand([this] { tbLODMinimumChange(); });
    });
    // A drag of the bar is one change of the model, however many values it passes.
    connect(group.tbLODMinimum, &QSlider::sliderPressed, this, [this] { DragMarked_ = false; });
    connect(group.tbLODMinimum, &QSlider::sliderReleased, this, [this] { DragMarked_ = false; });
    // The view reads "Enabled" each time it draws.
    connect(group.cbLODEnabled, &QCheckBox::toggled, this, [this] { Form.RedrawIfViewShowing(); });
}

void TLODCommands::ShowModelLOD() {
    TLODGroup& group = *Form.tabView->gbLOD;
    TMDM& mdm = Form.CurrentMDM;
    const bool hasLOD = mdm.HasLOD();
    group.tLODpresence->setText(hasLOD ? QStringLiteral("present") : QStringLiteral("absent"));
    group.cbLODEnabled->setChecked(false);
    group.OfferSurfaces(mdm.Surfaces.size());
    mdm.KeptCountsFromSurfaces();
    seLODSurfaceNrChange();
}

void TLODCommands::actionModelMDMMDXCalculateLODExecute() {
    if (!IsSkeletal(Form.ModelKind)) return;
    const std::uint32_t wanted = Form.ModelKind == mkMDS ? MDSFrame : MDMFrame;
    const TMDX& mdx = Form.CurrentMDX;
    const std::size_t frames = std::min<std::size_t>(mdx.Frames.size(), mdx.Header.NumFrames);
    if (frames == 0) {
        Form.SetStatus("LOD not calculated: the animation has no frames to pose the model with");
        return;
    }
    const std::uint32_t frame = wanted < frames ? wanted : 0;

    bool done = false;
    {
        TBusyCursor busy;
        busy.Start();
        // A model made to take long (thousands of triangles round one vertex) can be stopped.
        auto asked = std::chrono::steady_clock::now();
        const TKeepGoing keepGoing = [&] {
            if (std::chrono::steady_clock::now() - asked < AskAfter) return true;
            busy.End();
            const bool goOn = Form.Dialogs().MessageBox("Calculating the level of detail is taking long.\r\n"
                                                        "Continue?..",
                                                        "Confirmation", TMsgButtons::YesNo,
                                                        TMsgIcon::Question) == TMsgResult::Yes;
            busy.Start();
            asked = std::chrono::steady_clock::now();
            return goOn;
        };
        done = Form.Objects().CollapseMap.CalculateLOD(Form.CurrentMDM, mdx, frame, keepGoing);
    }
    if (!done) {
        Form.SetStatus("LOD calculation stopped: the model is unchanged");
        return;
    }
    Form.tabView->gbLOD->tLODpresence->setText(QStringLiteral("calculated"));
    seLODSurfaceNrChange();
    Form.Model.MarkChanged();
    Form.SetStatus(CalculateLODStatusText(wanted, frame));
    Form.RedrawIfViewShowing();
}

int TLODCommands::ChosenSurface() const {
    if (!IsSkeletal(Form.ModelKind)) return -1;
    const int v = Form.tabView->gbLOD->seLODSurfaceNr->value();
    return v >= 0 && static_cast<std::size_t>(v) < Form.CurrentMDM.Surfaces.size() ? v : -1;
}

void TLODCommands::seLODSurfaceNrChange() {
    TLODGroup& group = *Form.tabView->gbLOD;
    group.tLODSurfacename->clear();
    const int v = ChosenSurface();
    if (v < 0) return;
    const TMDM& mdm = Form.CurrentMDM;
    const TMDMSurfaceLOD lod = mdm.SurfaceLOD(static_cast<std::size_t>(v));
    group.ShowSurface(FromLatin1(ArrayToName(mdm.Surfaces[static_cast<std::size_t>(v)].Name)),
                      lod.LODVertexCount, lod.VertexCount);
}

void TLODCommands::tbLODMinimumChange() {
    TLODGroup& group = *Form.tabView->gbLOD;
    group.tbLODMinimum->setToolTip(QString());
    const int v = ChosenSurface();
    if (v < 0) return;
    TMDM& mdm = Form.CurrentMDM;
    const auto kept = static_cast<std::uint32_t>(group.tbLODMinimum->value());
    TMDMSurface& s = mdm.Surfaces[static_cast<std::size_t>(v)];
    if (static_cast<std::size_t>(v) < mdm.LOD.size())
        mdm.LOD[static_cast<std::size_t>(v)].LODVertexCount = kept;
    group.ShowKept(kept, mdm.SurfaceLOD(static_cast<std::size_t>(v)).VertexCount);
    s.MinLOD = static_cast<std::int32_t>(kept);
    // The kept count is part of the mesh: saved with it. One mark per drag (press to release), one per step
    // of the keys or the wheel.
    if (!group.tbLODMinimum->isSliderDown() || !DragMarked_) Form.Model.MarkChanged();
    DragMarked_ = group.tbLODMinimum->isSliderDown();
    Form.RedrawIfViewShowing();
}

} // namespace tarvel
