// The commands that take models and skins out of archives, the skin commands and the ShaderList.
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QLineEdit>

#include "io/FileExists.h"
#include "io/FileIO.h"
#include "shell/MainActions.h"
#include "shell/MainWindow.h"
#include "shell/ShellScope.h"
#include "shell/PK3Browser.h"

namespace tarvel {

namespace {

// Where an MD3 taken from an archive comes from.
struct TArchiveModel {
    TModelSource Source = msGameArchive;
    std::string EntryPath;  // inside the archive
    std::string Extracted;  // the extracted file
    std::string Marker;     // "GAME:\\" or "MAP:\\"
    std::string MapArchive; // the map archive, for models from one
};

} // namespace

void TForm1::PrepareArchiveBrowser() {
    dlgPK3->GameDir = GameDir;
    dlgPK3->TempDir = TempDir;
}

// Both archive loads: the browser in its mode, then the chosen entry extracted and read into a model of its
// own; the current model is replaced only when that read succeeded (a cancelled browser, a folder node or an
// unreadable entry leave it as it was).
void TForm1::LoadMD3FromArchive(bool mapArchive) {
    if (GameDir.empty()) return;
    RunModelLoad(&OpenDialog, [this, mapArchive](TBusyCursor& busy, bool& replaced) {
        LoadMD3FromArchive(mapArchive, busy, replaced);
    });
}

void TForm1::LoadMD3FromArchive(bool mapArchive, TBusyCursor& busy, bool& replaced) {
    PrepareArchiveBrowser();
    if (dlgPK3->Execute(mapArchive ? TdlgPK3::pmMapMD3 : TdlgPK3::pmGameMD3) != QDialog::Accepted) return;
    TArchiveModel from;
    from.EntryPath = dlgPK3->SelectedEntryPath();
    if (from.EntryPath.empty()) return;
    if (mapArchive) {
        from.MapArchive = dlgPK3->MapArchivePath;
        if (from.MapArchive.empty()) return;
        from.Source = msMapArchive;
        from.Marker = "MAP:\\\\";
        from.Extracted = TempDir + "tmpmap/" + from.EntryPath;
    } else {
        from.Marker = "GAME:\\\\";
        from.Extracted = TempDir + from.EntryPath;
    }

    busy.Start();
    if (mapArchive)
        dlgPK3->ExtractMapEntry(from.EntryPath);
    else
        dlgPK3->ExtractGameEntry(from.EntryPath);
    TMD3 loaded;
    if (!loaded.LoadFromFile(from.Extracted)) return;

    TakeOverMD3(loaded);
    replaced = true;
    ModelSource = from.Source;
    ModelKind = mkMD3;
    ModelDir.clear();
    OpenDialog.FileName.clear();
    ModelArchiveFolder_ = ExtractFilePath(from.EntryPath);
    ModelMapArchive_ = from.MapArchive;
    if (mapArchive) BuildMapIndex();
    CompleteMD3Load(from.Marker + from.EntryPath, ExtractFileName(from.EntryPath), "MD3 loaded");
}

void TForm1::actionFileLoadfrompk3Execute() {
    LoadMD3FromArchive(false);
}

void TForm1::actionFileLoadfrommappk3Execute() {
    LoadMD3FromArchive(true);
}

// ---------------------------------------------------------------------------------------------------------------
// Skins

void TForm1::LoadSkin(const std::string& fileName, bool resolve) {
    Resources.Skin.Clear();
    const std::string file = fileName.empty() ? std::string() : ResolveExistingFile(fileName);
    if (file.empty()) return;
    leSkinFile->setText(QString::fromStdString(ExtractFileName(file)));
    leSkin->clear();
    Resources.Skin.LoadSkin(file);
    Actions->SetSkinUsable(!Resources.Skin.Empty() && ModelKind != mkNone);
    if (resolve) ResolveResources();
}

void TForm1::actionFileSelectSkinExecute() {
    if (!Dialogs_.ExecuteOpen(SkinOpenDialog)) return;
    TBusyCursor busy;
    busy.Start();
    repaint();
    LoadSkin(SkinOpenDialog.FileName, true);
}

void TForm1::actionFileSelectSkinfrompk3Execute() {
    if (GameDir.empty()) return;
    PrepareArchiveBrowser();
    if (dlgPK3->Execute(TdlgPK3::pmGameSkin) != QDialog::Accepted) return;
    const std::string entry = dlgPK3->SelectedEntryPath();
    if (entry.empty()) return;
    TBusyCursor busy;
    busy.Start();
    repaint();
    // A failed extraction still goes on: the skin is then simply not there.
    dlgPK3->ExtractGameEntry(entry);
    LoadSkin(TempDir + entry, true);
}

void TForm1::actionFileClearSkinExecute() {
    if (Resources.Skin.Empty()) return;
    ClearSkin();
    ResolveResources();
}

void TForm1::actionModelSkinpermanentExecute() {
    if (Resources.Skin.Empty()) return;
    if (Dialogs_.MessageBox("Copy the shaders/textures from the currently loaded skin-file?..",
                            "Confirmation", TMsgButtons::YesNoCancel, TMsgIcon::Question) != TMsgResult::Yes)
        return;
    if (ModelKind == mkMD3) {
        EmbedSkin(Resources.Skin, MD3Surfaces_);
        FillMD3Panels();
    }
}

// ---------------------------------------------------------------------------------------------------------------
// ShaderList

void TForm1::actionFileAddtoshaderlistExecute() {
    if (!Dialogs_.ExecuteOpen(ShaderOpenDialog) || ShaderOpenDialog.FileName.empty()) return;
    cbShaderList->addItem(QString::fromStdString(ShaderOpenDialog.FileName));
    cbShaderList->setCurrentIndex(cbShaderList->count() - 1);
    BuildShaderListIndex();
}

void TForm1::actionFileClearshaderlistExecute() {
    cbShaderList->clear();
    cbShaderList->setCurrentText(QString());
    BuildShaderListIndex();
}

} // namespace tarvel
