// Small helpers the inspector pages build their controls with. Every control carries its name as its object
// name, so that tests and tools find it whichever page holds it.
#pragma once

#include <QComboBox>
#include <QLineEdit>
#include <QString>

#include <cstdint>
#include <utility>

#include "math/u3DTypes.h"
#include "shell/NumberFormat.h"
#include "shell/TextConvert.h"

namespace tarvel {

// "x y z" as the pages show vectors, and flags as eight hexadecimal digits followed by "h".
inline QString VectorText(const TVector& v) {
    return FromUtf8(VectorToStr(v.X, v.Y, v.Z));
}

inline QString FlagsText(std::int32_t flags) {
    return FromUtf8(IntToHex8(static_cast<std::uint32_t>(flags)) + "h");
}

template <typename T, typename... Args> T* Named(const char* name, Args&&... args) {
    auto* control = new T(std::forward<Args>(args)...);
    control->setObjectName(QString::fromLatin1(name));
    return control;
}

inline QLineEdit* ReadOnlyEdit(const char* name, QWidget* parent) {
    auto* e = Named<QLineEdit>(name, parent);
    e->setReadOnly(true);
    return e;
}

inline QComboBox* DropDownList(const char* name, QWidget* parent) {
    auto* c = Named<QComboBox>(name, parent);
    c->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    c->setMinimumContentsLength(20);
    c->setMaxVisibleItems(20);
    return c;
}

inline void SelectFirst(QComboBox* c) {
    c->setCurrentIndex(c->count() > 0 ? 0 : -1);
}

inline void SelectLine(QComboBox* c, int line) {
    if (line >= 0 && line < c->count()) c->setCurrentIndex(line);
}

} // namespace tarvel
