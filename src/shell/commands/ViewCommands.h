// The view and settings commands: the View menu's switches (mirrored by check boxes of the View and Surfaces
// pages), "Show SkyBox", "Sky Colors", the Gamma menu, the colour tool, and the Settings menu's switches
// "&Confirm Changes" and "Clean-up".
#pragma once

#include <QObject>

namespace tarvel {

class ICommandHost;

class TViewCommands : public QObject {
  public:
    explicit TViewCommands(ICommandHost& host);

    // fromBox: the check box was clicked (it then gives its state to the menu item); otherwise the menu item
    // was chosen (its check mark is inverted, and the check box copies it).
    void actionSettingsConfirmchangesExecute(bool fromBox);
    void actionSettingsCleanupExecute(bool fromBox);
    void actionViewLightingExecute(bool fromBox);
    void actionViewShowTagsExecute(bool fromBox);
    void actionViewShowSkeletonExecute();
    void actionViewAlphaPreviewExecute(bool fromBox);
    void actionViewShowSkyBoxExecute();
    // "PrtScr" on the View page.
    void bPrtScrClick();
    void GammaItemExecute(int item);
    void actionSkyColorExecute(bool top);
    void actionToolsColorConvertExecute();

  private:
    ICommandHost& Host;
};

// The gamma of each item of the Gamma menu.
inline constexpr float GammaValues[9] = {1.0f, 1.5f, 2.0f, 2.5f, 3.0f, 3.5f, 4.0f, 4.5f, 5.0f};

} // namespace tarvel
