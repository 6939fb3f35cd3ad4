#include "shell/commands/ArchiveCommands.h"

#include <QAction>
#include <QComboBox>
#include <QDialog>
#include <QPushButton>

#include "io/FileIO.h"
#include "shell/MainActions.h"
#include "shell/MainWindow.h"
#include "shell/PK3Browser.h"
#include "shell/ShellScope.h"
#include "shell/TextConvert.h"
#include "shell/pages/SurfacesPage.h"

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

TArchiveCommands::TArchiveCommands(TForm1& form) : QObject(&form), Form(form) {
    TMainActions& a = *Form.Actions;
    Form.ConnectCommand(a.actionFileLoadfrompk3, [this] { actionFileLoadfrompk3Execute(); });
    Form.ConnectCommand(a.actionFileLoadfrommappk3, [this] { actionFileLoadfrommappk3Execute(); });
    Form.ConnectCommand(a.actionFileSelectSkin, [this] { actionFileSelectSkinExecute(); });
    Form.ConnectCommand(a.actionFileSelectSkinfrompk3, [this] { actionFileSelectSkinfrompk3Execute(); });
    Form.ConnectCommand(a.actionFileClearSkin, [this] { actionFileClearSkinExecute(); });
    Form.ConnectCommand(a.actionModelSkinpermanent, [this] { actionModelSkinpermanentExecute(); });
    Form.ConnectCommand(a.actionFileAddtoshaderlist, [this] { actionFileAddtoshaderlistExecute(); });
    Form.ConnectCommand(a.actionFileClearshaderlist, [this] { actionFileClearshaderlistExecute(); });
    // The Surfaces page's buttons run the menu commands and follow their enabled state.
    auto button = [](QPushButton* b, QAction* action) {
        connect(b, &QPushButton::clicked, action, &QAction::trigger);
        connect(action, &QAction::enabledChanged, b, &QPushButton::setEnabled);
        b->setEnabled(action->isEnabled());
    };
    const TSurfacesPage& page = *Form.tabSurfaces;
    button(page.bSkinLoad, a.actionFileSelectSkin);
    button(page.bSkinLoadFromGame, a.actionFileSelectSkinfrompk3);
    button(page.bSkinClear, a.actionFileClearSkin);
    button(page.bShaderListAdd, a.actionFileAddtoshaderlist);
    button(page.bShaderListClear, a.actionFileClearshaderlist);
}

// Both archive loads: the browser in its mode, then the chosen entry extracted and read into a model of its
// own; the current model is replaced only when that read succeeded (a cancelled browser, a folder node or an
// unreadable entry leave it as it was).
void TArchiveCommands::LoadMD3FromArchive(bool mapArchive) {
    if (Form.GameDir.empty()) return;
    Form.RunModelLoad(&Form.OpenDialog, [this, mapArchive](TBusyCursor& busy, bool& replaced) {
        LoadMD3FromArchive(mapArchive, busy, replaced);
    });
}

void TArchiveCommands::LoadMD3FromArchive(bool mapArchive, TBusyCursor& busy, bool& replaced) {
    Form.PrepareArchiveBrowser();
    if (Form.dlgPK3->Execute(mapArchive ? TdlgPK3::pmMapMD3 : TdlgPK3::pmGameMD3) != QDialog::Accepted)
        return;
    TArchiveModel from;
    from.EntryPath = Form.dlgPK3->SelectedEntryPath();
    if (from.EntryPath.empty()) return;
    if (mapArchive) {
        from.MapArchive = Form.dlgPK3->MapArchivePath;
        if (from.MapArchive.empty()) return;
        from.Source = msMapArchive;
        from.Marker = "MAP:\\\\";
        from.Extracted = Form.TempDir + "tmpmap/" + from.EntryPath;
    } else {
        from.Marker = "GAME:\\\\";
        from.Extracted = Form.TempDir + from.EntryPath;
    }

    busy.Start();
    if (mapArchive)
        Form.dlgPK3->ExtractMapEntry(from.EntryPath);
    else
        Form.dlgPK3->ExtractGameEntry(from.EntryPath);
    TMD3 loaded;
    if (!loaded.LoadFromFile(from.Extracted)) return;

    Form.TakeOverMD3(loaded);
    replaced = true;
    Form.ModelSource = from.Source;
    Form.ModelKind = mkMD3;
    Form.ModelDir.clear();
    Form.OpenDialog.FileName.clear();
    Form.Model.ArchiveFolder = ExtractFilePath(from.EntryPath);
    Form.Model.MapArchive = from.MapArchive;
    if (mapArchive) Form.BuildMapIndex();
    Form.CompleteLoad(from.Marker + from.EntryPath, ExtractFileName(from.EntryPath), "MD3 loaded");
}

void TArchiveCommands::actionFileLoadfrompk3Execute() {
    LoadMD3FromArchive(false);
}

void TArchiveCommands::actionFileLoadfrommappk3Execute() {
    LoadMD3FromArchive(true);
}

void TArchiveCommands::LoadMD3FromGivenArchive(const std::string& archive) {
    if (Form.GameDir.empty()) {
        Form.SetStatus("A PK3 archive opens once the game path is set");
        return;
    }
    Form.dlgPK3->GivenMapArchive = archive;
    TFinally forget([this] { Form.dlgPK3->GivenMapArchive.clear(); });
    LoadMD3FromArchive(true);
}

// ---------------------------------------------------------------------------------------------------------------
// Skins

void TArchiveCommands::actionFileSelectSkinExecute() {
    if (!Form.Dialogs().ExecuteOpen(Form.SkinOpenDialog)) return;
    TBusyCursor busy;
    busy.Start();
    Form.repaint();
    Form.LoadSkin(Form.SkinOpenDialog.FileName, true);
}

void TArchiveCommands::actionFileSelectSkinfrompk3Execute() {
    if (Form.GameDir.empty()) return;
    Form.PrepareArchiveBrowser();
    if (Form.dlgPK3->Execute(TdlgPK3::pmGameSkin) != QDialog::Accepted) return;
    const std::string entry = Form.dlgPK3->SelectedEntryPath();
    if (entry.empty()) return;
    TBusyCursor busy;
    busy.Start();
    Form.repaint();
    // A failed extraction still goes on: the skin is then simply not there.
    Form.dlgPK3->ExtractGameEntry(entry);
    Form.LoadSkin(Form.TempDir + entry, true);
}

void TArchiveCommands::actionFileClearSkinExecute() {
    if (Form.Resources.Skin.Empty()) return;
    Form.ClearSkin();
    Form.ResolveResources();
}

void TArchiveCommands::actionModelSkinpermanentExecute() {
    if (Form.Resources.Skin.Empty()) return;
    if (Form.Dialogs().MessageBox("Copy the shaders/textures from the currently loaded skin-file?..",
                                  "Confirmation", TMsgButtons::YesNoCancel,
                                  TMsgIcon::Question) != TMsgResult::Yes)
        return;
    IModelSurfaces* surfaces = Form.Model.Surfaces();
    if (!surfaces) return;
    EmbedSkin(Form.Resources.Skin, *surfaces);
    if (Form.ModelKind == mkMD3)
        Form.FillMD3Panels();
    else
        Form.FillMDMPanels();
    Form.MarkModelChanged();
}

// ---------------------------------------------------------------------------------------------------------------
// ShaderList

void TArchiveCommands::actionFileAddtoshaderlistExecute() {
    if (!Form.Dialogs().ExecuteOpen(Form.ShaderOpenDialog) || Form.ShaderOpenDialog.FileName.empty()) return;
    QComboBox* list = Form.tabSurfaces->cbShaderList;
    list->addItem(FromUtf8(Form.ShaderOpenDialog.FileName));
    list->setCurrentIndex(list->count() - 1);
    Form.BuildShaderListIndex();
}

void TArchiveCommands::actionFileClearshaderlistExecute() {
    QComboBox* list = Form.tabSurfaces->cbShaderList;
    list->clear();
    list->setCurrentText(QString());
    Form.BuildShaderListIndex();
}

} // namespace tarvel
