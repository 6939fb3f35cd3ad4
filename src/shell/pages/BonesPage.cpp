#include "shell/pages/BonesPage.h"

#include <QTreeWidget>
#include <QVBoxLayout>

#include <vector>

#include "models/uMD3.h"
#include "models/uMDX.h"
#include "shell/TextConvert.h"
#include "shell/pages/PageSupport.h"

namespace tarvel {

namespace {

// Data role of a node: the bone's index in the animation.
constexpr int kBoneRole = Qt::UserRole + 1;

} // namespace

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

void TBonesPage::ShowSkeleton(const TMDX& animation) {
    std::vector<QTreeWidgetItem*> nodes;
    nodes.reserve(animation.Bones.size());
    for (const TMDXBone& bone : animation.Bones) {
        const QString name = FromLatin1(ArrayToName(bone.Name));
        const std::int32_t p = bone.Parent;
        QTreeWidgetItem* node = nullptr;
        if (p >= 0 && static_cast<std::size_t>(p) < nodes.size())
            node = new QTreeWidgetItem(nodes[static_cast<std::size_t>(p)], QStringList{name});
        else
            node = new QTreeWidgetItem(tvBones, QStringList{name});
        node->setData(0, kBoneRole, static_cast<int>(nodes.size()));
        nodes.push_back(node);
    }
    tvBones->expandAll();
}

int TBonesPage::NodeCount() const {
    int n = 0;
    std::vector<const QTreeWidgetItem*> open;
    for (int i = 0; i < tvBones->topLevelItemCount(); ++i)
        open.push_back(tvBones->topLevelItem(i));
    while (!open.empty()) {
        const QTreeWidgetItem* item = open.back();
        open.pop_back();
        ++n;
        for (int i = 0; i < item->childCount(); ++i)
            open.push_back(item->child(i));
    }
    return n;
}

bool TBonesPage::SelectBone(int bone) {
    std::vector<QTreeWidgetItem*> open;
    for (int i = 0; i < tvBones->topLevelItemCount(); ++i)
        open.push_back(tvBones->topLevelItem(i));
    while (!open.empty()) {
        QTreeWidgetItem* item = open.back();
        open.pop_back();
        if (item->data(0, kBoneRole).toInt() == bone) {
            tvBones->setCurrentItem(item);
            tvBones->scrollToItem(item);
            return true;
        }
        for (int i = 0; i < item->childCount(); ++i)
            open.push_back(item->child(i));
    }
    return false;
}

} // namespace tarvel
