// The PK3 browser: a modal dialog that lists the entries of a game or map archive matching a mask as a tree
// of folders and files and lets the user choose one. The main window owns one instance and shows it per
// command.
//
// The game modes list the whole game as its engine mounts it (every archive, the mod, pk3dirs and loose
// files; each file's copy the game uses), one folder node per folder in the order the game first lists it; a
// line under the tree names the source of the selected file and the copies it hides.
#pragma once

#include <QDialog>

#include <memory>
#include <string>

#include "resources/uPK3Archive.h"
#include "shell/Dialogs.h"

class QLabel;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace tarvel {

class TGameFileSystem;
struct TEngineProfile;

class TdlgPK3 : public QDialog {
    Q_OBJECT

  public:
    // Modes (the dialog's tag).
    static constexpr int pmGameMD3 = 0;
    static constexpr int pmGameSkin = 1;
    static constexpr int pmNone = 2;
    static constexpr int pmMapMD3 = 3;
    static constexpr int pmGameMDM = 4;
    static constexpr int pmGameMDX = 5;

    // dialogs answers the archive choice of the map mode.
    explicit TdlgPK3(TDialogs& dialogs, QWidget* parent = nullptr);
    ~TdlgPK3() override;

    // Set by the owner: the game folder (holding etmain, empty when none) and the work folder.
    std::string GameDir;
    std::string TempDir;
    // Set by the owner: the mounted game. Without one, the game modes mount GameDir as its engine is guessed.
    std::shared_ptr<const TGameFileSystem> Game;

    // False when there is nothing to show; the dialog then closes itself with Cancel.
    bool HasEntries = true;
    // Map mode: the archive the user picked (cleared whenever the dialog is shown).
    std::string MapArchivePath;
    // Map mode: when set, this archive is listed without asking for one (a PK3 given to the program).
    std::string GivenMapArchive;
    // The folder text of the last file node the user clicked.
    std::string ArchiveFolder;

    QTreeWidget* tvPK3 = nullptr;
    QPushButton* OKBtn = nullptr;
    QPushButton* CancelBtn = nullptr;
    // Where the selected file comes from ("etmain/pak1.pk3, over etmain/pak0.pk3").
    QLabel* lSource = nullptr;
    // The file dialog of the map mode.
    TFileDialog OpenDialogPK3;
    // The archive the tree is listed from.
    TPK3Archive Zip;

    // Shows the dialog modally in a mode: QDialog::Accepted or QDialog::Rejected. Archive errors (missing or
    // unreadable archive) pass on, with the archive closed; the dialog is then not shown.
    int Execute(int mode);
    // Fills the tree for a mode as showing the dialog does (without showing it).
    void Prepare(int mode);
    int Mode() const { return Mode_; }

    // The entry the user chose: the selected node must be a file (no children) below a folder node; its path
    // is the folder text followed by the file name. Empty when the selection is no such node.
    std::string SelectedEntryPath() const;

    // Extracts a file of the game (the copy the game uses) into TempDir (with its folder path); true when the
    // file is there. Archive errors pass on.
    bool ExtractGameEntry(const std::string& entryPath);
    // Extracts the map archive's scripts/*.shader and then the entry into TempDir + "tmpmap/"; true when the
    // entry's file is there.
    bool ExtractMapEntry(const std::string& entryPath);

  protected:
    void showEvent(QShowEvent* event) override;

  private:
    TDialogs& Dialogs_;
    int Mode_ = pmNone;

    // The game the game modes list and extract from (see Game); throws EArchiveError when there is no game
    // folder or its marking archive cannot be read.
    std::shared_ptr<const TGameFileSystem> GameFiles() const;
    // The engine of the game listed: the mounted game's, else the folder's guess.
    const TEngineProfile& GameProfile() const;
    void ListGame(const std::string& mask, QTreeWidgetItem* root);
    void ShowSource(const QTreeWidgetItem* item);
    void TreeClicked(QTreeWidgetItem* item);
    void TreeDoubleClicked(QTreeWidgetItem* item);
    static bool IsFileNode(const QTreeWidgetItem* item);
};

} // namespace tarvel
