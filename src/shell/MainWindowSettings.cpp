// The settings file: the game folder, the switches the menus hold (and their check boxes copy), the
// ShaderList, gamma and the sky colours.
#include "shell/MainWindow.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QMenu>

#include <stdexcept>

#include "io/FileIO.h"
#include "shell/IniFile.h"
#include "shell/MainActions.h"
#include "shell/TextConvert.h"
#include "shell/commands/ViewCommands.h"
#include "shell/pages/SurfacesPage.h"
#include "shell/pages/ViewPage.h"
#include "shell/NumberFormat.h"
#include "shell/Platform.h"

namespace tarvel {

namespace {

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
    tabView->leGamePath->setText(FromUtf8(GameDir));

    ReadToggle(ini, "Settings", "ConfirmChanges", Actions->actionSettingsConfirmchanges,
               tabView->cbConfirmChanges);
    ReadToggle(ini, "Settings", "Cleanup", Actions->actionSettingsCleanup, tabView->cbCleanup);

    std::vector<std::string> shaderList;
    for (const auto& [key, value] : ini.ReadSectionValues("ShaderList"))
        if (!value.empty()) shaderList.push_back(value);
    Model.SetShaderList(std::move(shaderList));

    Gamma = ini.ReadFloat("Texturing", "Gamma", 1.0f);
    for (std::size_t i = 0; i < Actions->GammaItems.size(); ++i)
        if (Gamma == GammaValues[i]) Actions->GammaItems[i]->setChecked(true);

    ReadToggle(ini, "View", "AlphaTexturePreview", Actions->actionViewAlphaPreview,
               tabSurfaces->cbAlphaPreview);
    ReadToggle(ini, "View", "ShowSkeleton", Actions->actionViewShowSkeleton, tabView->cbShowSkeleton);
    ReadToggle(ini, "View", "ShowTags", Actions->actionViewShowTags, tabView->cbShowTags);
    ReadToggle(ini, "View", "Lighting", Actions->actionViewLighting, tabView->cbLightingEnabled);
    ReadToggle(ini, "SkyBox", "Enabled", Actions->actionViewShowSkyBox, nullptr);
    Actions->menuSkyColors->setEnabled(!Actions->actionViewShowSkyBox->isChecked());
    SkyColorTop = static_cast<std::uint32_t>(
        ini.ReadInteger("SkyBox", "ColorTop", static_cast<std::int32_t>(DefaultSkyTopColor)));
    SkyColorBottom = static_cast<std::uint32_t>(
        ini.ReadInteger("SkyBox", "ColorBottom", static_cast<std::int32_t>(DefaultSkyBottomColor)));
    UpdateSwatches();
}

void TForm1::SaveSettings() {
    // The user's configuration folder may not exist yet (a first start of an installed program).
    const std::string folder = ExtractFilePath(SettingsFile);
    if (!folder.empty() && !DirectoryExists(folder)) ForceDirectories(folder);
    TIniFile ini(SettingsFile);
    ini.WriteString("Game", "GameDir", GameDir);
    ini.WriteBool("Settings", "ConfirmChanges", Actions->actionSettingsConfirmchanges->isChecked());
    ini.WriteBool("Settings", "Cleanup", Actions->actionSettingsCleanup->isChecked());
    ini.EraseSection("ShaderList");
    for (std::size_t i = 0; i < Model.ShaderList().size(); ++i)
        ini.WriteString("ShaderList", "ShaderList" + std::to_string(i), Model.ShaderList()[i]);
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

} // namespace tarvel
