// The Bones page: the skeleton of a player model as a tree by parent.
#pragma once

#include <QWidget>

class QTreeWidget;

namespace tarvel {

class TMDX;

class TBonesPage : public QWidget {
    Q_OBJECT
  public:
    explicit TBonesPage(QWidget* parent = nullptr);

    void Clear();
    // One node per bone, in bone order: a root bone at the top level, any other under its parent's node (a
    // parent that comes later in the list, or none that exists, puts the bone at the top level).
    void ShowSkeleton(const TMDX& animation);
    // Nodes in the tree, at every level.
    int NodeCount() const;
    // Selects the node of a bone (its index in the animation) and scrolls to it; false when there is none.
    bool SelectBone(int bone);

    QTreeWidget* tvBones = nullptr;
};

} // namespace tarvel
