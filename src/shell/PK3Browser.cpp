#include "shell/PK3Browser.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMetaObject>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "io/FileExists.h"
#include "shell/TextConvert.h"
#include "io/FileIO.h"
#include "resources/uGameFileSystem.h"
#include "resources/uGameFolder.h"
#include "resources/uResourceSearch.h"

#include <unordered_map>

namespace tarvel {

namespace {

const char* const kDefaultCaption = "Select a file..";

// Data role of a file node: where the file comes from.
constexpr int kSourceRole = Qt::UserRole + 1;

} // namespace

TdlgPK3::TdlgPK3(TDialogs& dialogs, QWidget* parent) : QDialog(parent), Dialogs_(dialogs) {
    setWindowTitle(QString::fromLatin1(kDefaultCaption));
    setFixedSize(733, 481);
    setModal(true);

    tvPK3 = new QTreeWidget(this);
    tvPK3->setObjectName(QStringLiteral("tvPK3"));
    tvPK3->setHeaderHidden(true);
    tvPK3->setColumnCount(1);
    tvPK3->setRootIsDecorated(false);
    tvPK3->setIndentation(19);
    tvPK3->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tvPK3->setSelectionBehavior(QAbstractItemView::SelectRows);
    tvPK3->setSelectionMode(QAbstractItemView::SingleSelection);
    tvPK3->setAllColumnsShowFocus(true);
    tvPK3->setExpandsOnDoubleClick(false);

    OKBtn = new QPushButton(QStringLiteral("OK"), this);
    OKBtn->setObjectName(QStringLiteral("OKBtn"));
    OKBtn->setDefault(true);
    CancelBtn = new QPushButton(QStringLiteral("Cancel"), this);
    CancelBtn->setObjectName(QStringLiteral("CancelBtn"));

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(OKBtn);
    buttons->addWidget(CancelBtn);
    lSource = new QLabel(this);
    lSource->setObjectName(QStringLiteral("lSource"));
    lSource->setTextInteractionFlags(Qt::TextSelectableByMouse);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(tvPK3, 1);
    layout->addWidget(lSource);
    layout->addLayout(buttons);

    connect(OKBtn, &QPushButton::clicked, this, &QDialog::accept);
    connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
    // The tree expands a node when it is selected.
    connect(tvPK3, &QTreeWidget::currentItemChanged, this,
            [this](QTreeWidgetItem* current, QTreeWidgetItem*) {
                if (current) current->setExpanded(true);
                ShowSource(current);
            });
    connect(tvPK3, &QTreeWidget::itemClicked, this,
            [this](QTreeWidgetItem* item, int) { TreeClicked(item); });
    connect(tvPK3, &QTreeWidget::itemDoubleClicked, this,
            [this](QTreeWidgetItem* item, int) { TreeDoubleClicked(item); });

    OpenDialogPK3.Title = "Select a map.pk3";
    OpenDialogPK3.Filter = "Map  (.PK3)|*.PK3;*.ZIP";
    OpenDialogPK3.DefaultExt = ".PK3";
    OpenDialogPK3.FileMustExist = true;
}

TdlgPK3::~TdlgPK3() = default;

bool TdlgPK3::IsFileNode(const QTreeWidgetItem* item) {
    // A file node sits below a folder node, which sits below the root node.
    return item && item->childCount() == 0 && item->parent() && item->parent()->parent();
}

void TdlgPK3::ShowSource(const QTreeWidgetItem* item) {
    lSource->setText(item && IsFileNode(item) ? item->data(0, kSourceRole).toString() : QString());
}

const TEngineProfile& TdlgPK3::GameProfile() const {
    return Game && Game->Profile() ? *Game->Profile() : GameFolderProfile(GameDir, nullptr);
}

std::shared_ptr<const TGameFileSystem> TdlgPK3::GameFiles() const {
    std::shared_ptr<const TGameFileSystem> game = Game;
    const TEngineProfile& profile = GameProfile();
    const std::string marker = MarkerArchivePath(GameDir, profile);
    std::vector<std::string> warnings;
    if (!game || !game->Mounted()) {
        auto mounted = std::make_shared<TGameFileSystem>();
        const TGameGuess guess = GuessGame(GameDir);
        if (GameDir.empty() ||
            !mounted->Mount(GameDir, profile, guess.Profile == &profile ? guess.Mod : "", warnings))
            throw EArchiveError("Cannot open archive \"" + marker + "\": the file does not exist");
        game = std::move(mounted);
    }
    // Without its marking archive the folder is no game to choose from (it was damaged or removed).
    for (const TGameSource& source : game->Sources())
        if (source.Kind == TGameSourceKind::Archive && SameTextAscii(source.Folder, profile.BaseFolder) &&
            SameTextAscii(ExtractFileName(source.Path), profile.MarkerArchive))
            return game;
    for (const std::string& w : warnings)
        if (w.find(ExtractFileName(marker)) != std::string::npos) throw EArchiveError(w);
    throw EArchiveError("Cannot open archive \"" + marker + "\": the file does not exist");
}

void TdlgPK3::ListGame(const std::string& mask, QTreeWidgetItem* root) {
    const std::shared_ptr<const TGameFileSystem> game = GameFiles();
    // Within one source a folder node is made per run of its entries, in the source's order; a later source's
    // files join the node an earlier source made for their folder, so the tree is the merged game.
    std::unordered_map<std::string, QTreeWidgetItem*>
        earlier; // lower-cased folder -> node of an earlier source
    std::unordered_map<std::string, QTreeWidgetItem*> current; // the same for the source being listed
    QTreeWidgetItem* folderNode = nullptr;
    std::string folder;
    std::uint32_t source = 0;
    std::vector<std::string> contributors;
    HasEntries = false;
    game->ForEachFile([&](const TGameFile& file) {
        if (!PK3MaskMatches(mask, file.Path)) return;
        if (file.Source != source || contributors.empty()) {
            earlier.insert(current.begin(), current.end());
            current.clear();
            source = file.Source;
            folderNode = nullptr;
            folder.clear();
            contributors.push_back(game->SourceLabel(file));
        }
        const std::string fileFolder = ExtractFilePath(file.Path);
        if (fileFolder != folder) {
            const auto made = earlier.find(LowerCaseAscii(fileFolder));
            if (made != earlier.end()) {
                folderNode = made->second;
            } else {
                folderNode = new QTreeWidgetItem(root, QStringList(FromUtf8(fileFolder)));
                folderNode->setExpanded(false);
                current.emplace(LowerCaseAscii(fileFolder), folderNode);
            }
        }
        // A file of the game's root before any folder goes below the root node (it cannot be chosen).
        auto* leaf = new QTreeWidgetItem(folderNode ? folderNode : root,
                                         QStringList(FromUtf8(ExtractFileName(file.Path))));
        leaf->setExpanded(false);
        folder = fileFolder;
        std::string text = game->SourceLabel(file);
        const std::vector<TGameFile> copies = game->AllSources(file.Path);
        for (std::size_t i = 1; i < copies.size(); ++i)
            text += (i == 1 ? ", over " : ", ") + game->SourceLabel(copies[i]);
        leaf->setData(0, kSourceRole, FromUtf8(text));
        HasEntries = true;
    });
    // The root names the one source listed, or the game's folders when several are.
    if (contributors.size() > 1 && game->Profile()) {
        std::string text = game->Profile()->BaseFolder;
        for (const TGameSource& s : game->Sources())
            if (!SameTextAscii(s.Folder, text) && text.find(" + " + s.Folder) == std::string::npos)
                text += " + " + s.Folder;
        root->setText(0, FromUtf8(text));
    } else if (contributors.size() == 1) {
        root->setText(0, FromUtf8(ExtractFileName(contributors.front())));
    }
}

void TdlgPK3::TreeClicked(QTreeWidgetItem* item) {
    if (item && item == tvPK3->currentItem() && IsFileNode(item))
        ArchiveFolder = ToUtf8(item->parent()->text(0));
}

void TdlgPK3::TreeDoubleClicked(QTreeWidgetItem* item) {
    TreeClicked(item);
    OKBtn->click();
}

std::string TdlgPK3::SelectedEntryPath() const {
    const QTreeWidgetItem* item = tvPK3->currentItem();
    if (!IsFileNode(item)) return {};
    return ToUtf8(item->parent()->text(0)) + ToUtf8(item->text(0));
}

void TdlgPK3::Prepare(int mode) {
    Mode_ = mode;
    HasEntries = true;
    tvPK3->clear();
    lSource->clear();
    MapArchivePath.clear();
    ArchiveFolder.clear();
    Zip.CloseArchive();
    Zip.BaseDir = TempDir;

    std::string mask, caption = kDefaultCaption, archive, rootText;
    // The game modes list the mounted game (ListGame); the archive named here only marks them.
    const std::string gameArchive = "pak0.pk3";
    switch (mode) {
    case pmGameMD3:
        mask = "*.MD3";
        caption = "Select an MD3-model from the game (pak0.PK3)";
        archive = gameArchive;
        rootText = "pak0.pk3";
        break;
    case pmGameSkin:
        mask = "*.skin";
        caption = "Select a skin from the game (pak0.PK3)";
        archive = gameArchive;
        rootText = "pak0.pk3";
        break;
    case pmMapMD3:
        mask = "*.MD3";
        caption = "Select a .PK3";
        OpenDialogPK3.InitialDir =
            GameDir.empty() ? std::string() : JoinPath(GameDir, std::string(GameProfile().BaseFolder) + "/");
        OpenDialogPK3.FileName = GivenMapArchive;
        if (!GivenMapArchive.empty() ||
            (Dialogs_.ExecuteOpen(OpenDialogPK3) && !OpenDialogPK3.FileName.empty())) {
            MapArchivePath = OpenDialogPK3.FileName;
            archive = MapArchivePath;
            rootText = ExtractFileName(MapArchivePath);
        }
        break;
    case pmGameMDM:
        mask = "*.MDM";
        caption = "Select an MDM-model from the game (pak0.PK3)";
        archive = gameArchive;
        rootText = "pak0.pk3";
        break;
    case pmGameMDX:
        mask = "*.MDX";
        caption = "Select an MDX-animation from the game (pak0.PK3)";
        archive = gameArchive;
        rootText = "pak0.pk3";
        break;
    default:
        break;
    }
    setWindowTitle(FromUtf8(caption));
    if (archive.empty()) {
        // Nothing to list: no mode with an archive, or no map archive chosen.
        HasEntries = false;
        return;
    }

    auto* root = new QTreeWidgetItem(tvPK3, QStringList(FromUtf8(rootText)));
    root->setExpanded(true);
    tvPK3->scrollToItem(root);

    if (mode != pmMapMD3) {
        try {
            ListGame(mask, root);
        } catch (...) {
            tvPK3->update();
            throw;
        }
        tvPK3->update();
        return;
    }
    Zip.FileName = archive;
    try {
        Zip.OpenArchive();
        QTreeWidgetItem* folderNode = nullptr;
        std::string folder;
        TPK3Item item;
        bool found = Zip.FindFirst(mask, item);
        HasEntries = found;
        for (; found; found = Zip.FindNext(item)) {
            if (item.StoredPath != folder) {
                folderNode = new QTreeWidgetItem(root, QStringList(FromUtf8(item.StoredPath)));
                folderNode->setExpanded(false);
            }
            // An entry of the archive's root before any folder goes below the root node (it cannot be
            // chosen).
            auto* leaf =
                new QTreeWidgetItem(folderNode ? folderNode : root, QStringList(FromUtf8(item.FileName)));
            leaf->setExpanded(false);
            leaf->setData(0, kSourceRole, FromUtf8(rootText));
            folder = item.StoredPath;
        }
    } catch (...) {
        Zip.CloseArchive();
        tvPK3->update();
        throw;
    }
    Zip.CloseArchive();
    tvPK3->update();
}

int TdlgPK3::Execute(int mode) {
    Prepare(mode);
    if (!HasEntries) return QDialog::Rejected; // closes with Cancel before it is ever painted
    if (parentWidget()) move(parentWidget()->window()->geometry().center() - rect().center());
    return Dialogs_.RunModal(*this);
}

void TdlgPK3::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (!HasEntries) QMetaObject::invokeMethod(CancelBtn, &QPushButton::click, Qt::QueuedConnection);
}

bool TdlgPK3::ExtractGameEntry(const std::string& entryPath) {
    return tarvel::ExtractGameEntry(*GameFiles(), TempDir, entryPath);
}

bool TdlgPK3::ExtractMapEntry(const std::string& entryPath) {
    return tarvel::ExtractMapEntry(MapArchivePath, TempDir, entryPath);
}

} // namespace tarvel
