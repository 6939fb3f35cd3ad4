#include "shell/pages/ViewPage.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include "resources/uEngineProfiles.h"
#include "shell/TextConvert.h"
#include "shell/pages/LODGroup.h"
#include "shell/pages/PageSupport.h"

namespace tarvel {

TViewPage::TViewPage(QWidget* animationControls, QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("tabView"));
    QWidget* page = this;
    auto* outer = new QHBoxLayout(page);

    auto* left = new QVBoxLayout;
    auto* view = Named<QGroupBox>("gbOGL", page);
    view->setMinimumSize(200, 150);
    view->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    view->setAutoFillBackground(true);
    {
        QPalette pal = view->palette();
        pal.setColor(QPalette::Window, QColor(100, 139, 203));
        view->setPalette(pal);
    }
    auto* viewLayout = new QVBoxLayout(view);
    viewLayout->setContentsMargins(0, 0, 0, 0);
    gbOGL = view;
    left->addWidget(gbOGL, 1);
    left->addWidget(animationControls);
    outer->addLayout(left, 1);

    auto* right = new QVBoxLayout;
    auto* gbViewOptions = new QGroupBox(QStringLiteral("View"), page);
    auto* vo = new QVBoxLayout(gbViewOptions);
    cbTagPivots = DropDownList("cbTagPivots", gbViewOptions);
    cbTagPivots->setMinimumContentsLength(12);
    vo->addWidget(new QLabel(QStringLiteral("Pivot Point"), gbViewOptions));
    vo->addWidget(cbTagPivots);
    cbLightingEnabled = Named<QCheckBox>("cbLightingEnabled", QStringLiteral("Lighting"), gbViewOptions);
    cbShowTags = Named<QCheckBox>("cbShowTags", QStringLiteral("Show Tags"), gbViewOptions);
    cbShowSkeleton = Named<QCheckBox>("cbShowSkeleton", QStringLiteral("Show Skeleton"), gbViewOptions);
    cbLockView = Named<QCheckBox>("cbLockView", QStringLiteral("Lock View"), gbViewOptions);
    for (QCheckBox* c : {cbLightingEnabled, cbShowTags, cbShowSkeleton})
        c->setChecked(true);
    for (QCheckBox* c : {cbLightingEnabled, cbShowTags, cbShowSkeleton, cbLockView})
        vo->addWidget(c);
    bPrtScr = Named<QPushButton>("bPrtScr", QStringLiteral("PrtScr"), gbViewOptions);
    vo->addWidget(bPrtScr);
    right->addWidget(gbViewOptions);

    gbLOD = new TLODGroup(page);
    gbLOD->setEnabled(false);
    right->addWidget(gbLOD);

    auto* gbSettings = new QGroupBox(QStringLiteral("Settings"), page);
    auto* st = new QGridLayout(gbSettings);
    leGamePath = ReadOnlyEdit("leGamePath", gbSettings);
    bSelectGamePath = Named<QPushButton>("bSelectGamePath", QStringLiteral("Select..."), gbSettings);
    cbConfirmChanges = Named<QCheckBox>("cbConfirmChanges", QStringLiteral("Confirm Changes"), gbSettings);
    cbCleanup = Named<QCheckBox>("cbCleanup", QStringLiteral("Clean-up"), gbSettings);
    cbConfirmChanges->setChecked(true);
    cbCleanup->setChecked(true);
    st->addWidget(new QLabel(QStringLiteral("Game Path"), gbSettings), 0, 0, 1, 2);
    st->addWidget(leGamePath, 1, 0);
    st->addWidget(bSelectGamePath, 1, 1);
    cbGameEngine = DropDownList("cbGameEngine", gbSettings);
    cbGameEngine->addItem(QStringLiteral("Engine: guessed"), QString());
    for (const TEngineProfile& profile : EngineProfiles())
        cbGameEngine->addItem(QString::fromLatin1(profile.DisplayName), QString::fromLatin1(profile.Key));
    cbGameEngine->setToolTip(QStringLiteral("The engine whose rules the game folder is read by"));
    cbGameMod = DropDownList("cbGameMod", gbSettings);
    cbGameMod->setToolTip(QStringLiteral("The mod folder whose archives override the game's"));
    ShowMods({}, true, {});
    st->addWidget(cbGameEngine, 2, 0, 1, 2);
    st->addWidget(cbGameMod, 3, 0, 1, 2);
    st->addWidget(cbConfirmChanges, 4, 0, 1, 2);
    st->addWidget(cbCleanup, 5, 0, 1, 2);
    right->addWidget(gbSettings);
    right->addStretch(1);

    auto* rightHost = new QWidget(page);
    rightHost->setLayout(right);
    rightHost->setFixedWidth(230);
    right->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(rightHost);
}

void TViewPage::ShowMods(const std::vector<std::string>& mods, bool guessed, const std::string& chosen) {
    const QSignalBlocker quiet(cbGameMod);
    cbGameMod->clear();
    cbGameMod->addItem(QStringLiteral("Mod: guessed"));
    cbGameMod->addItem(QStringLiteral("Mod: none (base only)"));
    for (const std::string& mod : mods)
        cbGameMod->addItem(QStringLiteral("Mod: ") + FromUtf8(mod), FromUtf8(mod));
    int index = 0;
    if (!guessed) {
        index = chosen.empty() ? 1 : cbGameMod->findData(FromUtf8(chosen));
        if (index < 0) {
            // A mod the settings name that this game does not have (yet): still shown as the choice.
            cbGameMod->addItem(QStringLiteral("Mod: ") + FromUtf8(chosen), FromUtf8(chosen));
            index = cbGameMod->count() - 1;
        }
    }
    cbGameMod->setCurrentIndex(index);
}

QLayout* TViewPage::ViewAreaLayout() const {
    return gbOGL->layout();
}

void TViewPage::ClearPivots() {
    cbTagPivots->clear();
}

void TViewPage::ShowPivots(const QStringList& tagNames) {
    cbTagPivots->addItems(tagNames);
    cbTagPivots->addItem(QStringLiteral("origin"));
    cbTagPivots->setCurrentIndex(cbTagPivots->count() - 1);
}

} // namespace tarvel
