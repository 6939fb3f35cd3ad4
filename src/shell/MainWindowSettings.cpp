// The settings file and the settings the menus hold: mirrored check marks and check boxes, gamma, sky colours
// and the colour tool.
#include "shell/MainActions.h"
#include "shell/MainWindow.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QMenu>

#include <stdexcept>

#include "shell/IniFile.h"
#include "shell/NumberFormat.h"
#include "shell/Platform.h"

namespace tarvel {

namespace {

constexpr float GammaValues[9] = {1.0f, 1.5f, 2.0f, 2.5f, 3.0f, 3.5f, 4.0f, 4.5f, 5.0f};

// The menu item holds the setting; its check box copies it.
void ReadToggle(const TIniFile& ini, const char* section, const char* key, QAction* item, QCheckBox* box) {
    item->setChecked(ini.ReadBool(section, key, true));
    if (box) box->setChecked(item->isChecked());
}

} // namespace

void TForm1::LoadSettings() {
    const TIniFile ini(SettingsFile);

    GameDir = ini.ReadString("Game", "GameDir", "");
    if (!GameDir.empty()) GameDir = IncludeTrailingPathDelimiter(GameDir);
    if (!DirectoryExists(GameDir)) GameDir.clear();
    leGamePath->setText(QString::fromStdString(GameDir));

    ReadToggle(ini, "Settings", "ConfirmChanges", Actions->actionSettingsConfirmchanges, cbConfirmChanges);
    ReadToggle(ini, "Settings", "Cleanup", Actions->actionSettingsCleanup, cbCleanup);

    cbShaderList->clear();
    for (const auto& [key, value] : ini.ReadSectionValues("ShaderList"))
        if (!value.empty()) cbShaderList->addItem(QString::fromStdString(value));

    Gamma = ini.ReadFloat("Texturing", "Gamma", 1.0f);
    for (std::size_t i = 0; i < Actions->GammaItems.size(); ++i)
        if (Gamma == GammaValues[i]) Actions->GammaItems[i]->setChecked(true);

    ReadToggle(ini, "View", "AlphaTexturePreview", Actions->actionViewAlphaPreview, cbAlphaPreview);
    ReadToggle(ini, "View", "ShowSkeleton", Actions->actionViewShowSkeleton, cbShowSkeleton);
    ReadToggle(ini, "View", "ShowTags", Actions->actionViewShowTags, cbShowTags);
    ReadToggle(ini, "View", "Lighting", Actions->actionViewLighting, cbLightingEnabled);
    ReadToggle(ini, "SkyBox", "Enabled", Actions->actionViewShowSkyBox, nullptr);
    Actions->menuSkyColors->setEnabled(!Actions->actionViewShowSkyBox->isChecked());
    SkyColorTop = static_cast<std::uint32_t>(ini.ReadInteger("SkyBox", "ColorTop", 13339492));
    SkyColorBottom = static_cast<std::uint32_t>(ini.ReadInteger("SkyBox", "ColorBottom", 15780518));
    UpdateSwatches();
}

void TForm1::SaveSettings() {
    TIniFile ini(SettingsFile);
    ini.WriteString("Game", "GameDir", GameDir);
    ini.WriteBool("Settings", "ConfirmChanges", Actions->actionSettingsConfirmchanges->isChecked());
    ini.WriteBool("Settings", "Cleanup", Actions->actionSettingsCleanup->isChecked());
    ini.EraseSection("ShaderList");
    for (int i = 0; i < cbShaderList->count(); ++i)
        ini.WriteString("ShaderList", "ShaderList" + std::to_string(i),
                        cbShaderList->itemText(i).toStdString());
    ini.WriteFloat("Texturing", "Gamma", Gamma);
    ini.WriteBool("View", "AlphaTexturePreview", Actions->actionViewAlphaPreview->isChecked());
    ini.WriteBool("View", "ShowSkeleton", Actions->actionViewShowSkeleton->isChecked());
    ini.WriteBool("View", "ShowTags", Actions->actionViewShowTags->isChecked());
    ini.WriteBool("View", "Lighting", Actions->actionViewLighting->isChecked());
    ini.WriteBool("SkyBox", "Enabled", Actions->actionViewShowSkyBox->isChecked());
    ini.WriteInteger("SkyBox", "ColorTop", static_cast<std::int32_t>(SkyColorTop));
    ini.WriteInteger("SkyBox", "ColorBottom", static_cast<std::int32_t>(SkyColorBottom));
    if (!ini.UpdateFile()) throw std::runtime_error("Could not write the settings file: " + SettingsFile);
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

void TForm1::actionSettingsConfirmchangesExecute(bool fromBox) {
    Mirror(fromBox, Actions->actionSettingsConfirmchanges, cbConfirmChanges);
}

void TForm1::actionSettingsCleanupExecute(bool fromBox) {
    Mirror(fromBox, Actions->actionSettingsCleanup, cbCleanup);
}

void TForm1::actionViewLightingExecute(bool fromBox) {
    Mirror(fromBox, Actions->actionViewLighting, cbLightingEnabled);
    RedrawIfViewShowing();
}

void TForm1::actionViewShowTagsExecute(bool fromBox) {
    Mirror(fromBox, Actions->actionViewShowTags, cbShowTags);
}

void TForm1::actionViewShowSkeletonExecute() {
    // Only the menu item is linked: the check box alone switches the drawing without touching the setting.
    cbShowSkeleton->setChecked(Actions->actionViewShowSkeleton->isChecked());
}

void TForm1::actionViewAlphaPreviewExecute(bool fromBox) {
    Mirror(fromBox, Actions->actionViewAlphaPreview, cbAlphaPreview);
    RefreshTexturePreview();
}

void TForm1::actionViewShowSkyBoxExecute() {
    ApplySkyBoxEnabled();
    Actions->menuSkyColors->setEnabled(!Actions->actionViewShowSkyBox->isChecked());
}

void TForm1::GammaItemExecute(int item) {
    if (item < 0 || item >= static_cast<int>(Actions->GammaItems.size())) return;
    Gamma = GammaValues[item];
    Actions->GammaItems[static_cast<std::size_t>(item)]->setChecked(true);
    ResolveResources();
    SetStatus("Software Gamma set to: " + FloatToShortStr(Gamma));
}

void TForm1::actionSkyColorExecute(bool top) {
    std::uint32_t colour = top ? SkyColorTop : SkyColorBottom;
    if (!Dialogs_.ChooseColor(colour)) return;
    (top ? SkyColorTop : SkyColorBottom) = colour;
    UpdateSwatches();
}

void TForm1::actionToolsColorConvertExecute() {
    std::uint32_t colour = ColorConvertColor;
    if (!Dialogs_.ChooseColor(colour)) return;
    ColorConvertColor = colour;
    const std::string caption = FloatToFixed(static_cast<double>(colour & 0xFF) / 255.0, 3) + " " +
                                FloatToFixed(static_cast<double>((colour >> 8) & 0xFF) / 255.0, 3) + " " +
                                FloatToFixed(static_cast<double>((colour >> 16) & 0xFF) / 255.0, 3);
    Actions->actionToolsColorConvert->setText(QString::fromStdString(caption));
    UpdateSwatches();
}

} // namespace tarvel
