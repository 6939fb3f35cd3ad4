#include "shell/commands/LODCommands.h"

#include <QCheckBox>
#include <QLabel>
#include <QSlider>
#include <QSpinBox>

#include <algorithm>

#include "models/uMD3.h"
#include "shell/MainWindow.h"
#include "shell/ShellScope.h"
#include "shell/TextConvert.h"
#include "shell/pages/ViewPage.h"

namespace tarvel {

namespace {

QString KeptText(std::uint32_t kept, std::uint32_t all) {
    return QString::number(kept) + QStringLiteral(" of ") + QString::number(all) +
           QStringLiteral(" vertices");
}

} // namespace

TLODCommands::TLODCommands(TForm1& form) : QObject(&form), Form(form) {
    TViewPage& page = *Form.tabView;
    connect(page.seLODSurfaceNr, &QSpinBox::valueChanged, this,
            [this] { Form.RunCommand([this] { seLODSurfaceNrChange(); }); });
    connect(page.tbLODMinimum, &QSlider::valueChanged, this, [this] {
        if (!SuspendMinimum_) Form.RunCommand([this] { tbLODMinimumChange(); });
    });
    // The view reads "Enabled" each time it draws.
    connect(page.cbLODEnabled, &QCheckBox::toggled, this, [this] { Form.RedrawIfViewShowing(); });
}

void TLODCommands::ShowModelLOD() {
    TViewPage& page = *Form.tabView;
    TMDM& mdm = Form.CurrentMDM;
    const bool hasLOD = mdm.HasLOD();
    page.tLODpresence->setText(hasLOD ? QStringLiteral("present") : QStringLiteral("absent"));
    page.cbLODEnabled->setChecked(false);
    if (!mdm.Surfaces.empty()) {
        const int last = static_cast<int>(std::min<std::size_t>(mdm.Surfaces.size() - 1, INT32_MAX));
        const QSignalBlocker quiet(page.seLODSurfaceNr);
        page.seLODSurfaceNr->setRange(0, last);
        page.seLODSurfaceNr->setValue(0);
    }
    if (hasLOD) {
        // Each surface starts at the kept count stored with it (within its vertex count).
        for (std::size_t i = 0; i < mdm.Surfaces.size() && i < mdm.LOD.size(); ++i) {
            const TMDMSurface& s = mdm.Surfaces[i];
            const auto kept = static_cast<std::uint32_t>(std::max(s.MinLOD, 0));
            mdm.LOD[i] = {s.NumVerts, std::min(kept, s.NumVerts)};
        }
    }
    seLODSurfaceNrChange();
}

int TLODCommands::ChosenSurface() const {
    if (!IsSkeletal(Form.ModelKind)) return -1;
    const int v = Form.tabView->seLODSurfaceNr->value();
    return v >= 0 && static_cast<std::size_t>(v) < Form.CurrentMDM.Surfaces.size() ? v : -1;
}

void TLODCommands::seLODSurfaceNrChange() {
    TViewPage& page = *Form.tabView;
    page.tLODSurfacename->clear();
    const int v = ChosenSurface();
    if (v < 0) return;
    const TMDM& mdm = Form.CurrentMDM;
    page.tLODSurfacename->setText(FromLatin1(ArrayToName(mdm.Surfaces[static_cast<std::size_t>(v)].Name)));
    const TMDMSurfaceLOD lod = mdm.SurfaceLOD(static_cast<std::size_t>(v));
    {
        // Showing a surface does not change its kept count.
        SuspendMinimum_ = true;
        TFinally resume([this] { SuspendMinimum_ = false; });
        const int most = static_cast<int>(std::min<std::uint32_t>(lod.VertexCount, INT32_MAX));
        page.tbLODMinimum->setMaximum(std::max(most, 1));
        page.tbLODMinimum->setValue(static_cast<int>(std::min<std::uint32_t>(lod.LODVertexCount, INT32_MAX)));
    }
    page.tbLODMinimum->setToolTip(KeptText(lod.LODVertexCount, lod.VertexCount));
}

void TLODCommands::tbLODMinimumChange() {
    TViewPage& page = *Form.tabView;
    page.tbLODMinimum->setToolTip(QString());
    const int v = ChosenSurface();
    if (v < 0) return;
    TMDM& mdm = Form.CurrentMDM;
    const auto kept = static_cast<std::uint32_t>(page.tbLODMinimum->value());
    TMDMSurface& s = mdm.Surfaces[static_cast<std::size_t>(v)];
    if (static_cast<std::size_t>(v) < mdm.LOD.size())
        mdm.LOD[static_cast<std::size_t>(v)].LODVertexCount = kept;
    page.tbLODMinimum->setToolTip(KeptText(kept, mdm.SurfaceLOD(static_cast<std::size_t>(v)).VertexCount));
    s.MinLOD = static_cast<std::int32_t>(kept);
    Form.RedrawIfViewShowing();
}

} // namespace tarvel
