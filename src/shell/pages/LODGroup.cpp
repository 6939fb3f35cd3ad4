/*
 * Builds the level-of-detail controls and fits them to the model. ChooseSurface sets which surface
 * numbers can be picked, while ShowSurface fits the bar to one surface and its vertices. Program
 * changes are told from the user's by blocked signals for the number and by the Showing_ flag for
 * the bar.
 */
#include "shell/pages/LODGroup.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QSignalBlocker>
#include <QSlider>
#include <QSpinBox>

#include <algorithm>

#include "shell/ShellScope.h"
#include "shell/pages/PageSupport.h"

namespace tarvel {

namespace {

QString KeptText(std::uint32_t kept, std::uint32_t all) {
    return QString::number(kept) + QStringLiteral(" of ") + QString::number(all) +
           QStringLiteral(" vertices");
}

// Counts beyond the int range are capped before the cast: 3000000000 becomes 2147483647 and not a
// negative number.
int ToInt(std::uint64_t n) {
    return static_cast<int>(std::min<std::uint64_t>(n, INT32_MAX));
}

} // namespace

TLODGroup::TLODGroup(QWidget* parent) : QGroupBox(QStringLiteral("LOD"), parent) {
    setObjectName(QStringLiteral("gbLOD"));
    auto* lod = new QGridLayout(this);
    tLODpresence = Named<QLabel>("tLODpresence", QStringLiteral("info"), this);
    cbLODEnabled = Named<QCheckBox>("cbLODEnabled", QStringLiteral("Enabled"), this);
    seLODSurfaceNr = Named<QSpinBox>("seLODSurfaceNr", this);
    seLODSurfaceNr->setRange(-1, -1);
    seLODSurfaceNr->setValue(-1);
    // Changed with its arrows only.
    if (QLineEdit* e = seLODSurfaceNr->findChild<QLineEdit*>()) e->setReadOnly(true);
    tLODSurfacename = Named<QLabel>("tLODSurfacename", QStringLiteral("Surfacename"), this);
    tbLODMinimum = Named<QSlider>("tbLODMinimum", Qt::Horizontal, this);
    tbLODMinimum->setRange(1, 100);
    tbLODMinimum->setValue(100);
    tbLODMinimum->setPageStep(1);
    tbLODMinimum->setTickInterval(25);
    tbLODMinimum->setTickPosition(QSlider::TicksBelow);
    lod->addWidget(tLODpresence, 0, 0);
    lod->addWidget(cbLODEnabled, 0, 1);
    lod->addWidget(new QLabel(QStringLiteral("Surface #"), this), 1, 0);
    lod->addWidget(seLODSurfaceNr, 1, 1);
    lod->addWidget(tLODSurfacename, 2, 0, 1, 2);
    lod->addWidget(new QLabel(QStringLiteral("Minimum"), this), 3, 0);
    lod->addWidget(tbLODMinimum, 3, 1);
}

void TLODGroup::Reset() {
    cbLODEnabled->setChecked(false);
    seLODSurfaceNr->setRange(-1, -1);
    seLODSurfaceNr->setValue(-1);
}

void TLODGroup::ChooseSurface(int surface, std::size_t count) {
    const QSignalBlocker quiet(seLODSurfaceNr);
    if (surface < 0 || static_cast<std::size_t>(surface) >= count) {
        // A range of one value pins the number at -1, so the arrows cannot move it.
        seLODSurfaceNr->setRange(-1, -1);
        seLODSurfaceNr->setValue(-1);
        return;
    }
    // The check above leaves count at least 1, so count - 1 cannot wrap; three surfaces give the
    // range 0 to 2.
    seLODSurfaceNr->setRange(0, ToInt(count - 1));
    seLODSurfaceNr->setValue(surface);
}

void TLODGroup::ShowSurface(const QString& name, std::uint32_t kept, std::uint32_t vertexCount) {
    tLODSurfacename->setText(name);
    {
        // Raised before the maximum changes, since lowering it can already move the bar: at 300, a
        // maximum of 200 pulls it to 200 and signals.
        Showing_ = true;
        TFinally done([this] { Showing_ = false; });
        // The bar keeps its minimum of 1.
        tbLODMinimum->setMaximum(std::max(ToInt(vertexCount), 1));
        // Set after the maximum, which would otherwise cap it; a kept count of 0 rests at 1.
        tbLODMinimum->setValue(ToInt(kept));
    }
    tbLODMinimum->setToolTip(KeptText(kept, vertexCount));
}

void TLODGroup::ShowKept(std::uint32_t kept, std::uint32_t vertexCount) {
    tbLODMinimum->setToolTip(KeptText(kept, vertexCount));
}

} // namespace tarvel
