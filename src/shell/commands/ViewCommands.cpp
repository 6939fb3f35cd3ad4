#include "shell/commands/ViewCommands.h"

#include <QAction>
#include <QActionGroup>
#include <QCheckBox>
#include <QMenu>
#include <QPushButton>

#include <string>

#include "shell/MainActions.h"
#include "shell/MainWindow.h"
#include "shell/NumberFormat.h"
#include "shell/TextConvert.h"
#include "shell/pages/SurfacesPage.h"
#include "shell/pages/ViewPage.h"

namespace tarvel {

TViewCommands::TViewCommands(TForm1& form) : QObject(&form), Form(form) {
    TMainActions& a = *Form.Actions;
    Form.ConnectCommand(a.actionViewShowSkeleton, [this] { actionViewShowSkeletonExecute(); });
    connect(Form.tabView->cbShowSkeleton, &QCheckBox::toggled, this, [this] { Form.RedrawIfViewShowing(); });
    Form.ConnectCommand(a.actionViewShowSkyBox, [this] { actionViewShowSkyBoxExecute(); });
    Form.ConnectCommand(a.actionToolsColorConvert, [this] { actionToolsColorConvertExecute(); });
    Form.ConnectCommand(a.actionSkyColorTop, [this] { actionSkyColorExecute(true); });
    Form.ConnectCommand(a.actionSkyColorBottom, [this] { actionSkyColorExecute(false); });
    connect(Form.tabView->bPrtScr, &QPushButton::clicked, this,
            [this] { Form.RunCommand([this] { bPrtScrClick(); }); });
    for (std::size_t i = 0; i < a.GammaItems.size(); ++i)
        Form.ConnectCommand(a.GammaItems[i], [this, i] { GammaItemExecute(static_cast<int>(i)); });

    // Mirrored settings: the menu item (checkable, already inverted by the menu) or the check box.
    auto mirror = [this](QAction* item, QCheckBox* box, void (TViewCommands::*handler)(bool)) {
        Form.ConnectCommand(item, [this, handler] { (this->*handler)(false); });
        connect(box, &QCheckBox::clicked, this,
                [this, handler] { Form.RunCommand([this, handler] { (this->*handler)(true); }); });
    };
    const TViewPage& view = *Form.tabView;
    mirror(a.actionSettingsConfirmchanges, view.cbConfirmChanges,
           &TViewCommands::actionSettingsConfirmchangesExecute);
    mirror(a.actionSettingsCleanup, view.cbCleanup, &TViewCommands::actionSettingsCleanupExecute);
    mirror(a.actionViewLighting, view.cbLightingEnabled, &TViewCommands::actionViewLightingExecute);
    mirror(a.actionViewShowTags, view.cbShowTags, &TViewCommands::actionViewShowTagsExecute);
    mirror(a.actionViewAlphaPreview, Form.tabSurfaces->cbAlphaPreview,
           &TViewCommands::actionViewAlphaPreviewExecute);
}

// ---------------------------------------------------------------------------------------------------------------
// Mirrored toggles. The menu has already inverted the item's check mark when it is the sender.

namespace {

void Mirror(bool fromBox, QAction* item, QCheckBox* box) {
    if (fromBox)
        item->setChecked(box->isChecked());
    else
        box->setChecked(item->isChecked());
}

} // namespace

void TViewCommands::actionSettingsConfirmchangesExecute(bool fromBox) {
    Mirror(fromBox, Form.Actions->actionSettingsConfirmchanges, Form.tabView->cbConfirmChanges);
}

void TViewCommands::actionSettingsCleanupExecute(bool fromBox) {
    Mirror(fromBox, Form.Actions->actionSettingsCleanup, Form.tabView->cbCleanup);
}

void TViewCommands::actionViewLightingExecute(bool fromBox) {
    Mirror(fromBox, Form.Actions->actionViewLighting, Form.tabView->cbLightingEnabled);
    Form.RedrawIfViewShowing();
}

void TViewCommands::actionViewShowTagsExecute(bool fromBox) {
    Mirror(fromBox, Form.Actions->actionViewShowTags, Form.tabView->cbShowTags);
    // A still view shows the change at once (playback draws anyway).
    Form.RedrawIfViewShowing();
}

void TViewCommands::actionViewShowSkeletonExecute() {
    // Only the menu item is linked: the check box alone switches the drawing without touching the setting.
    Form.tabView->cbShowSkeleton->setChecked(Form.Actions->actionViewShowSkeleton->isChecked());
}

void TViewCommands::actionViewAlphaPreviewExecute(bool fromBox) {
    Mirror(fromBox, Form.Actions->actionViewAlphaPreview, Form.tabSurfaces->cbAlphaPreview);
    Form.tabSurfaces->RefreshTexturePreview();
}

void TViewCommands::actionViewShowSkyBoxExecute() {
    Form.ApplySkyBoxEnabled();
    Form.Actions->menuSkyColors->setEnabled(!Form.Actions->actionViewShowSkyBox->isChecked());
}

void TViewCommands::bPrtScrClick() {
    Form.TakeScreenshot();
}

void TViewCommands::GammaItemExecute(int item) {
    if (item < 0 || item >= static_cast<int>(Form.Actions->GammaItems.size())) return;
    Form.Gamma = GammaValues[item];
    Form.Actions->GammaItems[static_cast<std::size_t>(item)]->setChecked(true);
    Form.ResolveResources();
    Form.SetStatus("Software Gamma set to: " + FloatToShortStr(Form.Gamma));
}

void TViewCommands::actionSkyColorExecute(bool top) {
    std::uint32_t colour = top ? Form.SkyColorTop : Form.SkyColorBottom;
    if (!Form.Dialogs().ChooseColor(colour)) return;
    (top ? Form.SkyColorTop : Form.SkyColorBottom) = colour;
    Form.UpdateSwatches();
}

void TViewCommands::actionToolsColorConvertExecute() {
    std::uint32_t colour = Form.ColorConvertColor;
    if (!Form.Dialogs().ChooseColor(colour)) return;
    Form.ColorConvertColor = colour;
    const std::string caption = FloatToFixed(static_cast<double>(colour & 0xFF) / 255.0, 3) + " " +
                                FloatToFixed(static_cast<double>((colour >> 8) & 0xFF) / 255.0, 3) + " " +
                                FloatToFixed(static_cast<double>((colour >> 16) & 0xFF) / 255.0, 3);
    Form.Actions->actionToolsColorConvert->setText(FromUtf8(caption));
    Form.UpdateSwatches();
}

} // namespace tarvel
