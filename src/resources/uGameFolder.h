// Game folders: the folder a game is installed in (the one that holds "etmain", "baseq3" or "main"). Tells
// whether a folder is one, finds it from any path chosen inside it, guesses the engine from what it holds and
// lists its mod folders.
//
// Folder names are matched ignoring ASCII case (an install copied from Windows may say "ETMAIN"), as the rest
// of Tarvel's file lookups do.
#pragma once

#include <string>
#include <vector>

#include "resources/uEngineProfiles.h"

namespace tarvel {

// True when gameDir holds profile's base folder with its marking archive (etmain/pak0.pk3, main/mp_pak0.pk3).
bool IsGameFolderOf(const std::string& gameDir, const TEngineProfile& profile);
// True when gameDir is a game folder of any profile.
bool IsGameFolder(const std::string& gameDir);

// The part of path up to the last whole component named like a base folder ("etmain", "baseq3", "main"), with
// a trailing "/": "/x/domain/etmain/pak0.pk3" -> "/x/domain/". A component only containing such a name
// ("domain", "etmain2") does not count. Empty when no component is a base folder's name; "./" for a relative
// path that starts with one. "\" and "/" both separate components.
std::string CutAtBaseFolder(const std::string& path);

// What a game folder seems to be.
struct TGameGuess {
    const TEngineProfile* Profile = nullptr; // nullptr when the folder is no game folder
    std::string Mod;                         // the mod to preselect, empty for none
};

// Guesses the engine of a game folder: etmain with a "legacy" folder beside it -> ET: Legacy with mod
// "legacy"; etmain alone -> ET 2.60b; baseq3 -> Quake 3; main with mp_pak0.pk3 -> RTCW multiplayer. The base
// folder must hold the marking archive; when several engines' folders are present the first in that order is
// taken.
TGameGuess GuessGame(const std::string& gameDir);
// The engine a game folder is read as: the chosen one, else the guess, else ET 2.60b.
const TEngineProfile& GameFolderProfile(const std::string& gameDir, const TEngineProfile* chosen);
// gameDir + the profile's base folder + its marking archive ("/games/et/etmain/pak0.pk3").
std::string MarkerArchivePath(const std::string& gameDir, const TEngineProfile& profile);

// The mod folders of a game folder: its sub-folders, other than the profile's base folder, that hold at least
// one archive (a .pk3 file, or a .pk3dir folder where the profile has them). Sorted by name, ASCII case
// ignored.
std::vector<std::string> ListModFolders(const std::string& gameDir, const TEngineProfile& profile);

} // namespace tarvel
