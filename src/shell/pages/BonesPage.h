// The Bones page: the skeleton of a player model as a tree by parent.
#pragma once

#include <QWidget>

class QTreeWidget;

namespace tarvel {

class TBonesPage : public QWidget {
    Q_OBJECT
  public:
    explicit TBonesPage(QWidget* parent = nullptr);

    void Clear();

    QTreeWidget* tvBones = nullptr;
};

} // namespace tarvel
