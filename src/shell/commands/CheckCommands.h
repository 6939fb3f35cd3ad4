// Tools › "Check Model": the model held checked against the engine the game is read as (the View page's
// engine choice; guessed: the game folder's engine; ET 2.60b without a game folder) with the skin loaded and
// the game's files for the shaders and pictures it names, and the findings shown in the report (TdlgCheck).
// The report stays open while the user edits: "Check Again" checks the model held then, and choosing a
// finding shows its surface, tag or bone on its page.
//
// An MD3 read from an MDC is checked as an MDC; a player model as its mesh and its animation, one read from
// an MDS as the MDS that saving it writes. The check runs aside: a hostile model (tens of thousands of
// surfaces compared pairwise) or a large game's scripts (read for the engine's answers) take seconds.
#pragma once

#include <QObject>

#include <string>

#include "check/uModelCheck.h"

namespace tarvel {

class ICommandHost;
class TdlgCheck;
class TGameFileSystem;

// The game path of a model file on disk: its path below the folder of the game (the base folder, the mod
// folder, a pk3dir) that holds it, the deepest one, else its file name. game (with gameDir, with a trailing
// "/") may be null.
std::string GamePathOfFile(const std::string& file, const std::string& gameDir, const TGameFileSystem* game);

class TCheckCommands : public QObject {
  public:
    explicit TCheckCommands(ICommandHost& host);

    void actionToolsCheckModelExecute();
    // Checks the model held now and shows the findings in the report, shown or not.
    void CheckModel();
    // Shows the place of a finding on its page, when it still names the model held.
    void ShowFinding(const TFinding& finding);

    TdlgCheck& Report() const { return *Report_; }

  private:
    ICommandHost& Host;
    TdlgCheck* Report_ = nullptr;
};

} // namespace tarvel
