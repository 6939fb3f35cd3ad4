#include "shell/pages/AnimationPage.h"

#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QLineEdit>
#include <QVBoxLayout>

#include <algorithm>

#include "models/uMD3.h"
#include "shell/NumberFormat.h"
#include "shell/TextConvert.h"
#include "shell/pages/PageSupport.h"

namespace tarvel {

std::size_t FramesHeld(const TMD3& model) {
    const THeader& h = model.Header;
    return std::min(h.Frames.size(), static_cast<std::size_t>(std::max(h.NumFrames, 0)));
}

QStringList FrameLines(const TMD3& model) {
    const THeader& h = model.Header;
    QStringList names;
    for (std::size_t i = 0; i < FramesHeld(model); ++i)
        names << QString::number(i) + QStringLiteral(": ") + FromLatin1(ArrayToName(h.Frames[i].Name));
    return names;
}

TAnimationPage::TAnimationPage(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("tabAnimation"));
    auto* outer = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    leNumFrames = ReadOnlyEdit("leNumFrames", this);
    cbNamesFrames = DropDownList("cbNamesFrames", this);
    cbBBMinFrames = DropDownList("cbBBMinFrames", this);
    cbBBMaxFrames = DropDownList("cbBBMaxFrames", this);
    cbOriginFrames = DropDownList("cbOriginFrames", this);
    cbRadiusFrames = DropDownList("cbRadiusFrames", this);
    form->addRow(QStringLiteral("# Frames"), leNumFrames);
    form->addRow(QStringLiteral("Frame"), cbNamesFrames);
    form->addRow(QStringLiteral("BoundingBox Min."), cbBBMinFrames);
    form->addRow(QStringLiteral("BoundingBox Max."), cbBBMaxFrames);
    form->addRow(QStringLiteral("Local Origin"), cbOriginFrames);
    form->addRow(QStringLiteral("BoundingSphere Radius"), cbRadiusFrames);
    outer->addLayout(form);
    gbCopyFrames = Named<QGroupBox>("gbCopyFrames", QStringLiteral("Copy Frames"), this);
    outer->addWidget(gbCopyFrames);
    outer->addStretch(1);

    for (QComboBox* c : {cbNamesFrames, cbBBMinFrames, cbBBMaxFrames, cbOriginFrames, cbRadiusFrames})
        connect(c, &QComboBox::activated, this, [this, c] { cbFramesChange(c); });
}

void TAnimationPage::Clear() {
    leNumFrames->setText(QStringLiteral("0"));
    for (QComboBox* c : {cbNamesFrames, cbBBMinFrames, cbBBMaxFrames, cbOriginFrames, cbRadiusFrames})
        c->clear();
}

void TAnimationPage::ShowMD3(const TMD3& model) {
    const THeader& h = model.Header;
    leNumFrames->setText(QString::number(h.NumFrames));
    QStringList mins, maxs, origins, radii;
    for (std::size_t i = 0; i < FramesHeld(model); ++i) {
        const TMD3Frame& f = h.Frames[i];
        mins << VectorText(f.BoundsMin);
        maxs << VectorText(f.BoundsMax);
        origins << VectorText(f.LocalOrigin);
        radii << FromUtf8(FloatToStr(f.Radius));
    }
    cbNamesFrames->addItems(FrameLines(model));
    cbBBMinFrames->addItems(mins);
    cbBBMaxFrames->addItems(maxs);
    cbOriginFrames->addItems(origins);
    cbRadiusFrames->addItems(radii);
    for (QComboBox* c : {cbNamesFrames, cbBBMinFrames, cbBBMaxFrames, cbOriginFrames, cbRadiusFrames})
        SelectFirst(c);
}

void TAnimationPage::cbFramesChange(QComboBox* sender) {
    const int line = sender->currentIndex();
    for (QComboBox* c : {cbNamesFrames, cbBBMinFrames, cbBBMaxFrames, cbOriginFrames, cbRadiusFrames})
        if (c != sender) SelectLine(c, line);
}

} // namespace tarvel
