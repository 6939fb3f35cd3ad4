#include "shell/pages/BonesPage.h"

#include <QTreeWidget>
#include <QVBoxLayout>

#include "shell/pages/PageSupport.h"

namespace tarvel {

TBonesPage::TBonesPage(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("tabBones"));
    auto* layout = new QVBoxLayout(this);
    tvBones = Named<QTreeWidget>("tvBones", this);
    tvBones->setHeaderHidden(true);
    tvBones->setColumnCount(1);
    layout->addWidget(tvBones);
}

void TBonesPage::Clear() {
    tvBones->clear();
}

} // namespace tarvel
