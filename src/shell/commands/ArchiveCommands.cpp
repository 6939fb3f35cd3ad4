#include "shell/commands/ArchiveCommands.h"

#include <QAction>
#include <QComboBox>
#include <QDialog>
#include <QPushButton>

#include "document/uLoadedModel.h"
#include "io/FileIO.h"
#include "shell/MainActions.h"
#include "shell/MainWindow.h"
#include "shell/PK3Browser.h"
#include "shell/ShellScope.h"
#include "shell/TextConvert.h"
#include "shell/pages/SurfacesPage.h"

namespace tarvel {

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
    Form.RunModelLoad([this, mapArchive](TBusyCursor& busy) { LoadMD3FromArchive(mapArchive, busy); });
}

void TArchiveCommands::LoadMD3FromArchive(bool mapArchive, TBusyCursor& busy) {
    Form.PrepareArchiveBrowser();
    TdlgPK3& browser = *Form.dlgPK3;
    if (browser.Execute(mapArchive ? TdlgPK3::pmMapMD3 : TdlgPK3::pmGameMD3) != QDialog::Accepted) return;
    TLoadOrigin origin;
    origin.File = browser.SelectedEntryPath();
    if (origin.File.empty()) return;
    std::string extracted;
    if (mapArchive) {
        origin.MapArchive = browser.MapArchivePath;
        if (origin.MapArchive.empty()) return;
        origin.Source = msMapArchive;
        extracted = Form.TempDir + "tmpmap/" + origin.File;
    } else {
        origin.Source = msGameArchive;
        extracted = Form.TempDir + origin.File;
    }

    busy.Start();
    const bool there =
        mapArchive ? browser.ExtractMapEntry(origin.File) : browser.ExtractGameEntry(origin.File);
    TLoadedModel loaded;
    std::string reason;
    if (!there || !ReadModelFile(TFileFormat::MD3, extracted, Form.ReadOptions(), loaded, reason)) return;
    Form.ReplaceModel(loaded, origin);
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
    Form.Model.MarkChanged();
}

// ---------------------------------------------------------------------------------------------------------------
// ShaderList

void TArchiveCommands::actionFileAddtoshaderlistExecute() {
    if (!Form.Dialogs().ExecuteOpen(Form.ShaderOpenDialog) || Form.ShaderOpenDialog.FileName.empty()) return;
    std::vector<std::string> list = Form.Model.ShaderList();
    list.push_back(Form.ShaderOpenDialog.FileName);
    Form.Model.SetShaderList(std::move(list));
    Form.BuildShaderListIndex();
}

void TArchiveCommands::actionFileClearshaderlistExecute() {
    Form.Model.SetShaderList({});
    Form.BuildShaderListIndex();
}

} // namespace tarvel
