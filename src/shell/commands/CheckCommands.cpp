#include "shell/commands/CheckCommands.h"

#include <QWidget>

#include <filesystem>
#include <memory>
#include <vector>

#include "io/FileIO.h"
#include "models/uMD3.h"
#include "models/uMDM.h"
#include "models/uMDS.h"
#include "models/uMDX.h"
#include "resources/uGameFileSystem.h"
#include "resources/uResourceSearch.h"
#include "shell/CheckDialog.h"
#include "shell/MainActions.h"
#include "shell/RunLongObjects.h"
#include "shell/ShellScope.h"
#include "shell/commands/CommandHost.h"

namespace tarvel {

namespace fs = std::filesystem;

namespace {

fs::path Normal(const std::string& path) {
    std::error_code ec;
    const fs::path absolute = fs::absolute(fs::path(path), ec);
    return (ec ? fs::path(path) : absolute).lexically_normal();
}

// The path of file below folder ("/"-separated), or empty when it does not lie below it.
std::string PathBelow(const fs::path& file, const fs::path& folder) {
    auto f = file.begin();
    for (auto d = folder.begin(); d != folder.end(); ++d) {
        if (d->empty()) continue; // the trailing separator of a folder
        if (f == file.end() || *f != *d) return {};
        ++f;
    }
    std::string below;
    for (; f != file.end(); ++f)
        below += (below.empty() ? "" : "/") + f->string();
    return below;
}

// The model's file, or its entry in an archive (the game's: File is the archive the game takes it from).
TCheckWhere WhereOf(const std::string& loadedFrom, const TModelDocument& doc, const std::string& gameDir,
                    const TGameFileSystem* game) {
    TCheckWhere where;
    if (loadedFrom.empty()) return where;
    switch (doc.Source) {
    case msGameArchive: {
        where.Entry = loadedFrom;
        where.GamePath = loadedFrom;
        TGameFile found;
        if (game && game->Find(loadedFrom, found) && found.Source < game->Sources().size())
            where.File = game->Sources()[found.Source].Path;
        return where;
    }
    case msMapArchive:
        where.File = doc.MapArchive;
        where.Entry = loadedFrom;
        where.GamePath = loadedFrom;
        return where;
    case msDisk:
    case msNone:
        break;
    }
    where.File = loadedFrom;
    where.GamePath = GamePathOfFile(loadedFrom, gameDir, game);
    return where;
}

bool HasAnimation(const TMDX& animation) {
    return !animation.Bones.empty() || !animation.Frames.empty();
}

} // namespace

std::string GamePathOfFile(const std::string& file, const std::string& gameDir, const TGameFileSystem* game) {
    const fs::path path = Normal(file);
    std::string best;
    std::size_t bestDepth = 0;
    const auto tryFolder = [&](const std::string& folder) {
        const fs::path f = Normal(folder);
        const std::string below = PathBelow(path, f);
        const auto depth = static_cast<std::size_t>(std::distance(f.begin(), f.end()));
        if (!below.empty() && (best.empty() || depth > bestDepth)) {
            best = below;
            bestDepth = depth;
        }
    };
    if (game && !gameDir.empty())
        for (const TGameSource& source : game->Sources()) {
            // The folders files of the game lie in: the base and mod folders, and the pk3dirs.
            if (!source.Folder.empty()) tryFolder(gameDir + source.Folder);
            if (source.Kind == TGameSourceKind::ArchiveFolder) tryFolder(source.Path);
        }
    return best.empty() ? ExtractFileName(file) : best;
}

TCheckCommands::TCheckCommands(ICommandHost& host) : QObject(host.Owner()), Host(host) {
    Report_ = new TdlgCheck(qobject_cast<QWidget*>(host.Owner()));
    Report_->CheckAgain = [this] { Host.RunCommand([this] { CheckModel(); }); };
    Report_->FindingChosen = [this](const TFinding& finding) {
        Host.RunCommand([this, &finding] { ShowFinding(finding); });
    };
    Host.ConnectCommand(Host.Actions().actionToolsCheckModel, [this] { actionToolsCheckModelExecute(); });
}

void TCheckCommands::actionToolsCheckModelExecute() {
    if (Host.Document().Kind == mkNone) return;
    CheckModel();
    Report_->show();
    Report_->raise();
    Report_->activateWindow();
}

void TCheckCommands::CheckModel() {
    const TModelDocument& doc = Host.Document();
    if (doc.Kind == mkNone) {
        Report_->ShowNoModel();
        return;
    }
    const TPausedPlayback paused(Host.Document());
    const TResourceContext& resources = Host.Objects().Resources;
    // The View page's engine; guessed: the one the game is read as (ET 2.60b without a game folder).
    const TEngineProfile& profile = resources.GameEngine ? *resources.GameEngine : GameProfile(resources);
    const std::shared_ptr<const TGameFileSystem> game = Host.GameFolder().empty() ? nullptr : resources.Game;
    const std::string skin = resources.Skin.Text;
    const std::string* skinText = skin.empty() ? nullptr : &skin;
    const TCheckWhere where = WhereOf(doc.LoadedFrom, doc, Host.GameFolder(), game.get());
    const TCheckWhere animationWhere = WhereOf(doc.AnimationLoadedFrom, doc, Host.GameFolder(), game.get());

    std::vector<TFinding> findings;
    {
        TBusyCursor busy;
        busy.Start();
        Host.SetStatus("Checking the model...");
        // The model is only read: no input reaches the window meanwhile, so nothing changes it.
        Host.RunAside([&] {
            TModelChecker checker(profile, game.get());
            switch (doc.Kind) {
            case mkMD3:
                checker.CheckMD3(doc.MD3, doc.MD3FromMDC, where, findings, skinText);
                return;
            case mkMDS: {
                // What saving it writes; a mesh and animation the MDS cannot hold are checked as they are.
                TMDS model;
                if (ConvertToMDS(doc.MDM, doc.MDX, model)) {
                    checker.CheckMDS(model, where, findings, skinText);
                    return;
                }
                break;
            }
            case mkMDM:
            case mkNone:
                break;
            }
            checker.CheckMDM(doc.MDM, where, findings, skinText);
            if (HasAnimation(doc.MDX)) checker.CheckMDX(doc.MDX, animationWhere, findings);
        });
        Host.SetStatus("");
    }
    const std::string subject = doc.Caption().empty() ? ExtractFileName(doc.LoadedFrom) : doc.Caption();
    Report_->ShowFindings(std::move(findings), profile, subject.empty() ? std::string("The model") : subject);
}

void TCheckCommands::ShowFinding(const TFinding& f) {
    const TModelDocument& doc = Host.Document();
    const bool skeletal = IsSkeletal(doc.Kind);
    const auto index = [](int i) { return static_cast<std::size_t>(i); };
    // A place is shown only while the model held still has it under the name the check found.
    if (f.Surface >= 0) {
        std::string name;
        if (doc.Kind == mkMD3 && index(f.Surface) < doc.MD3.Header.Surfaces.size())
            name = ArrayToName(doc.MD3.Header.Surfaces[index(f.Surface)].Name);
        else if (skeletal && index(f.Surface) < doc.MDM.Surfaces.size())
            name = ArrayToName(doc.MDM.Surfaces[index(f.Surface)].Name);
        else
            return;
        if (name == f.SurfaceName) Host.ChooseSurface(f.Surface);
    } else if (f.Tag >= 0) {
        if (doc.Kind == mkMD3 && f.Tag < doc.MD3.Header.NumTags &&
            index(f.Tag) < doc.MD3.Header.Tags.size() &&
            ArrayToName(doc.MD3.Header.Tags[index(f.Tag)].Name) == f.TagName)
            Host.ChooseTag(f.Tag, f.Frame);
    } else if (f.Bone >= 0) {
        if (skeletal && index(f.Bone) < doc.MDX.Bones.size() &&
            ArrayToName(doc.MDX.Bones[index(f.Bone)].Name) == f.BoneName)
            Host.ChooseBone(f.Bone);
    }
}

} // namespace tarvel
