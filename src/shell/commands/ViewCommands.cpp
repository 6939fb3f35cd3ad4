#include "shell/commands/ViewCommands.h"

#include <QAction>
#include <QMenu>

#include <string>

#include "shell/MainActions.h"
#include "shell/RunLongObjects.h"
#include "shell/commands/CommandHost.h"
#include "shell/NumberFormat.h"
#include "shell/TextConvert.h"

namespace tarvel {

TViewCommands::TViewCommands(ICommandHost& host) : QObject(host.Owner()), Host(host) {
    TMainActions& a = Host.Actions();
    Host.ConnectCommand(a.actionViewShowSkeleton, [this] { actionViewShowSkeletonExecute(); });
    Host.ConnectCommand(a.actionViewShowSkyBox, [this] { actionViewShowSkyBoxExecute(); });
    Host.ConnectCommand(a.actionToolsColorConvert, [this] { actionToolsColorConvertExecute(); });
    Host.ConnectCommand(a.actionSkyColorTop, [this] { actionSkyColorExecute(true); });
    Host.ConnectCommand(a.actionSkyColorBottom, [this] { actionSkyColorExecute(false); });
    for (std::size_t i = 0; i < a.GammaItems.size(); ++i)
        Host.ConnectCommand(a.GammaItems[i], [this, i] { GammaItemExecute(static_cast<int>(i)); });

    // Mirrored settings: the menu item (checkable, already inverted by the menu); the window hands the
    // check boxes' clicks to the same handlers.
    Host.ConnectCommand(a.actionSettingsConfirmchanges,
                        [this] { actionSettingsConfirmchangesExecute(false); });
    Host.ConnectCommand(a.actionSettingsCleanup, [this] { actionSettingsCleanupExecute(false); });
    Host.ConnectCommand(a.actionViewLighting, [this] { actionViewLightingExecute(false); });
    Host.ConnectCommand(a.actionViewShowTags, [this] { actionViewShowTagsExecute(false); });
    Host.ConnectCommand(a.actionViewAlphaPreview, [this] { actionViewAlphaPreviewExecute(false); });
}

// ---------------------------------------------------------------------------------------------------------------
// Mirrored toggles. The menu has already inverted the item's check mark when it is the sender.

namespace {

void Mirror(ICommandHost& host, bool fromBox, QAction* item, TSwitchBox box) {
    if (fromBox)
        item->setChecked(host.BoxChecked(box));
    else
        host.CheckBox(box, item->isChecked());
}

} // namespace

void TViewCommands::actionSettingsConfirmchangesExecute(bool fromBox) {
    Mirror(Host, fromBox, Host.Actions().actionSettingsConfirmchanges, TSwitchBox::ConfirmChanges);
}

void TViewCommands::actionSettingsCleanupExecute(bool fromBox) {
    Mirror(Host, fromBox, Host.Actions().actionSettingsCleanup, TSwitchBox::Cleanup);
}

void TViewCommands::actionViewLightingExecute(bool fromBox) {
    Mirror(Host, fromBox, Host.Actions().actionViewLighting, TSwitchBox::Lighting);
    Host.RedrawIfViewShowing();
}

void TViewCommands::actionViewShowTagsExecute(bool fromBox) {
    Mirror(Host, fromBox, Host.Actions().actionViewShowTags, TSwitchBox::ShowTags);
    // A still view shows the change at once (playback draws anyway).
    Host.RedrawIfViewShowing();
}

void TViewCommands::actionViewShowSkeletonExecute() {
    // Only the menu item is linked: the check box alone switches the drawing without touching the setting.
    Host.CheckBox(TSwitchBox::ShowSkeleton, Host.Actions().actionViewShowSkeleton->isChecked());
}

void TViewCommands::actionViewAlphaPreviewExecute(bool fromBox) {
    Mirror(Host, fromBox, Host.Actions().actionViewAlphaPreview, TSwitchBox::AlphaPreview);
    Host.ShowTexturePreview();
}

void TViewCommands::actionViewShowSkyBoxExecute() {
    Host.ApplySkyBoxEnabled();
    Host.Actions().menuSkyColors->setEnabled(!Host.Actions().actionViewShowSkyBox->isChecked());
}

void TViewCommands::bPrtScrClick() {
    Host.TakeScreenshot();
}

void TViewCommands::GammaItemExecute(int item) {
    if (item < 0 || item >= static_cast<int>(Host.Actions().GammaItems.size())) return;
    Host.Look().Gamma = GammaValues[item];
    Host.Actions().GammaItems[static_cast<std::size_t>(item)]->setChecked(true);
    Host.ResolveResources();
    Host.SetStatus("Software Gamma set to: " + FloatToShortStr(Host.Look().Gamma));
}

void TViewCommands::actionSkyColorExecute(bool top) {
    std::uint32_t colour = top ? Host.Look().SkyColorTop : Host.Look().SkyColorBottom;
    if (!Host.Dialogs().ChooseColor(colour)) return;
    (top ? Host.Look().SkyColorTop : Host.Look().SkyColorBottom) = colour;
    Host.UpdateSwatches();
}

void TViewCommands::actionToolsColorConvertExecute() {
    std::uint32_t colour = Host.Look().ColorConvertColor;
    if (!Host.Dialogs().ChooseColor(colour)) return;
    Host.Look().ColorConvertColor = colour;
    const std::string caption = FloatToFixed(static_cast<double>(colour & 0xFF) / 255.0, 3) + " " +
                                FloatToFixed(static_cast<double>((colour >> 8) & 0xFF) / 255.0, 3) + " " +
                                FloatToFixed(static_cast<double>((colour >> 16) & 0xFF) / 255.0, 3);
    Host.Actions().actionToolsColorConvert->setText(FromUtf8(caption));
    Host.UpdateSwatches();
}

} // namespace tarvel
