/*
 * Lays out five read-only fields and fills four of them from an MD3 header, reading the model
 * during the call only and keeping no pointer to it.
 */
#include "shell/pages/GeneralPage.h"

#include <QFormLayout>

#include <algorithm>

#include "models/uMD3.h"
#include "shell/NumberFormat.h"
#include "shell/TextConvert.h"
#include "shell/pages/PageSupport.h"

namespace tarvel {

TGeneralPage::TGeneralPage(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("tabGeneral"));
    auto* form = new QFormLayout(this);
    leName = ReadOnlyEdit("leName", this);
    leHeaderIdent = ReadOnlyEdit("leHeaderIdent", this);
    leVersion = ReadOnlyEdit("leVersion", this);
    leHeaderName = ReadOnlyEdit("leHeaderName", this);
    leHeaderFlags = ReadOnlyEdit("leHeaderFlags", this);
    form->addRow(QStringLiteral("FilePath"), leName);
    form->addRow(QStringLiteral("Ident"), leHeaderIdent);
    form->addRow(QStringLiteral("Version"), leVersion);
    form->addRow(QStringLiteral("Name"), leHeaderName);
    form->addRow(QStringLiteral("Flags"), leHeaderFlags);
}

void TGeneralPage::Clear() {
    for (QLineEdit* e : {leName, leHeaderIdent, leVersion, leHeaderName, leHeaderFlags})
        e->clear();
}

void TGeneralPage::ShowMD3(const TMD3& model) {
    const THeader& h = model.Header;
    // The explicit length takes exactly four characters without looking for a terminator. Zero
    // bytes among them become spaces, so a damaged or empty ident still gives four visible
    // positions and no zero ends the text early.
    std::string ident(h.Ident, 4);
    std::replace(ident.begin(), ident.end(), '\0', ' ');
    leHeaderIdent->setText(FromLatin1(ident));
    leVersion->setText(QString::number(h.Version));
    leHeaderName->setText(FromLatin1(ArrayToName(h.Name)));
    leHeaderFlags->setText(FlagsText(h.Flags));
}

} // namespace tarvel
