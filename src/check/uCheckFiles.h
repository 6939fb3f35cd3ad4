// Checking what a modder is about to release: models, skins and shader scripts given as files, archives
// (.pk3) or folders (every file of a known kind in them, recursively, and in their archives), against one
// engine. References are looked up in the game when one is given (the files checked lying above it, as they
// will once installed), else in the archive or folder itself; a lone file looks in the folder it belongs to
// (the one above its "models", "scripts" or "textures" folder) when there is one.
//
// Every file is read on its own and dropped before the next, so memory stays bounded by the largest file.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "check/uModelCheck.h"

namespace tarvel {

struct TCheckRun {
    const TEngineProfile* Profile = nullptr; // required
    // The game to look references up in ("" for none) and its mod ("" for the base folder only).
    std::string GameDir;
    std::string Mod;
    // Told one line per archive or folder begun, and now and then how far it is ("models/x.md3 (120 of
    // 5000)"); may be empty.
    std::function<void(const std::string&)> Progress;
};

struct TCheckReport {
    std::vector<TFinding> Findings;
    std::size_t FilesChecked = 0;
    // Archives that could not be read, a game that could not be mounted: also reported as findings where
    // they concern a path given.
    std::vector<std::string> Warnings;
};

// Checks each path; a path that does not exist is the finding file.missing.
void CheckPaths(const std::vector<std::string>& paths, const TCheckRun& run, TCheckReport& report);

// The counts of a report by severity.
struct TCheckCounts {
    std::size_t Errors = 0;
    std::size_t Warnings = 0;
    std::size_t Infos = 0;
};
TCheckCounts CountFindings(const std::vector<TFinding>& findings);

} // namespace tarvel
