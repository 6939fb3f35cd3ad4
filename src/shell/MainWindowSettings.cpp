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
#include "resources/uEngineProfiles.h"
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
    // A key missing from the file counts as on.
    item->setChecked(ini.ReadBool(section, key, true));
    // The sky box switch has no check box and passes null.
    if (box) box->setChecked(item->isChecked());
}

} // namespace

// Reads whichever file Folders_.SettingsFile names at the moment. FormCreate may point it at the
// program's folder for this call and sets the final path afterwards, which is where SaveSettings
// writes.
void TForm1::LoadSettings() {
    const TIniFile ini(Folders_.SettingsFile);

    Folders_.GameDir = ini.ReadString("Game", "GameDir", "");
    // An empty path must stay empty, because that means no game folder has been chosen.
    if (!Folders_.GameDir.empty()) Folders_.GameDir = IncludeTrailingPathDelimiter(Folders_.GameDir);
    // A folder that has since disappeared counts as not chosen, so FirstShow asks for one.
    if (!DirectoryExists(Folders_.GameDir)) Folders_.GameDir.clear();
    tabView->leGamePath->setText(FromUtf8(Folders_.GameDir));
    // The engine ("" guesses it from the folder) and the mod ("*" the guess's own, "" the base folder alone).
    Resources.GameEngine = FindEngineProfile(ini.ReadString("Game", "Engine", ""));
    const std::string mod = ini.ReadString("Game", "Mod", "*");
    // No key reads as "*", giving GameModGuessed true and an empty GameMod; an empty value gives
    // false and an empty GameMod.
    Resources.GameModGuessed = mod == "*";
    Resources.GameMod = Resources.GameModGuessed ? std::string() : mod;
    // The boxes have to show the loaded choice before SetGameFolder runs, because TakeGameChoice
    // reads it back from them.
    ShowGameChoice();

    ReadToggle(ini, "Settings", "ConfirmChanges", Actions_->actionSettingsConfirmchanges,
               tabView->cbConfirmChanges);
    ReadToggle(ini, "Settings", "Cleanup", Actions_->actionSettingsCleanup, tabView->cbCleanup);

    std::vector<std::string> shaderList;
    // Key names are ignored and empty values skipped, so gaps in the numbering do no harm.
    for (const auto& [key, value] : ini.ReadSectionValues("ShaderList"))
        if (!value.empty()) shaderList.push_back(value);
    Model.SetShaderList(std::move(shaderList));

    Look_.Gamma = ini.ReadFloat("Texturing", "Gamma", 1.0f);
    // The comparison is exact: a gamma from the file that equals none of GammaValues is still
    // used, but checks no item here. GammaItems and GammaValues must keep the same order.
    for (std::size_t i = 0; i < Actions_->GammaItems.size(); ++i)
        if (Look_.Gamma == GammaValues[i]) Actions_->GammaItems[i]->setChecked(true);

    ReadToggle(ini, "View", "AlphaTexturePreview", Actions_->actionViewAlphaPreview,
               tabSurfaces->cbAlphaPreview);
    ReadToggle(ini, "View", "ShowSkeleton", Actions_->actionViewShowSkeleton, tabView->cbShowSkeleton);
    ReadToggle(ini, "View", "ShowTags", Actions_->actionViewShowTags, tabView->cbShowTags);
    ReadToggle(ini, "View", "Lighting", Actions_->actionViewLighting, tabView->cbLightingEnabled);
    ReadToggle(ini, "SkyBox", "Enabled", Actions_->actionViewShowSkyBox, nullptr);
    // The sky colours can be chosen only while the sky box is off.
    Actions_->menuSkyColors->setEnabled(!Actions_->actionViewShowSkyBox->isChecked());
    // Colours are unsigned 32-bit values but the file holds signed integers. 0xFF000000 is written
    // as -16777216, and the cast here restores the same bits.
    Look_.SkyColorTop = static_cast<std::uint32_t>(
        ini.ReadInteger("SkyBox", "ColorTop", static_cast<std::int32_t>(DefaultSkyTopColor)));
    Look_.SkyColorBottom = static_cast<std::uint32_t>(
        ini.ReadInteger("SkyBox", "ColorBottom", static_cast<std::int32_t>(DefaultSkyBottomColor)));
    UpdateSwatches();
}

// Throws when the file cannot be written. FormClose catches that, still shuts down the view and
// cleans up, and shows the message last.
void TForm1::SaveSettings() {
    // The user's configuration folder may not exist yet (a first start of an installed program).
    const std::string folder = ExtractFilePath(Folders_.SettingsFile);
    if (!folder.empty() && !DirectoryExists(folder)) ForceDirectories(folder);
    TIniFile ini(Folders_.SettingsFile);
    ini.WriteString("Game", "GameDir", Folders_.GameDir);
    // The engine and mod choices are kept only when made: guessed ones leave no key behind.
    if (Resources.GameEngine)
        ini.WriteString("Game", "Engine", Resources.GameEngine->Key);
    else
        ini.EraseKey("Game", "Engine");
    // The flag decides, not the text: GameMod is empty both for a guess and for the base folder
    // alone. Erasing the key makes LoadSettings fall back to "*", while an empty value stands for
    // the base folder.
    if (Resources.GameModGuessed)
        ini.EraseKey("Game", "Mod");
    else
        ini.WriteString("Game", "Mod", Resources.GameMod);
    ini.WriteBool("Settings", "ConfirmChanges", Actions_->actionSettingsConfirmchanges->isChecked());
    ini.WriteBool("Settings", "Cleanup", Actions_->actionSettingsCleanup->isChecked());
    // Erased first because the list may have become shorter: going from five entries to three
    // would otherwise leave ShaderList3 and ShaderList4 behind, and the next LoadSettings would
    // bring them back.
    ini.EraseSection("ShaderList");
    for (std::size_t i = 0; i < Model.ShaderList().size(); ++i)
        ini.WriteString("ShaderList", "ShaderList" + std::to_string(i), Model.ShaderList()[i]);
    ini.WriteFloat("Texturing", "Gamma", Look_.Gamma);
    ini.WriteBool("View", "AlphaTexturePreview", Actions_->actionViewAlphaPreview->isChecked());
    ini.WriteBool("View", "ShowSkeleton", Actions_->actionViewShowSkeleton->isChecked());
    ini.WriteBool("View", "ShowTags", Actions_->actionViewShowTags->isChecked());
    ini.WriteBool("View", "Lighting", Actions_->actionViewLighting->isChecked());
    ini.WriteBool("SkyBox", "Enabled", Actions_->actionViewShowSkyBox->isChecked());
    // The signed cast mirrors the one in LoadSettings; the two must change together.
    ini.WriteInteger("SkyBox", "ColorTop", static_cast<std::int32_t>(Look_.SkyColorTop));
    ini.WriteInteger("SkyBox", "ColorBottom", static_cast<std::int32_t>(Look_.SkyColorBottom));
    if (!ini.UpdateFile())
        throw std::runtime_error("Could not write the settings file: " + Folders_.SettingsFile);
}

} // namespace tarvel
