// What the commands that read a game folder share: the --game, --engine and --mod options made into a game
// folder, an engine profile and a mod.
#pragma once

#include <string>

#include "resources/uEngineProfiles.h"

namespace tarvel {

// The profile --engine names (nullptr when engine is empty). False, with the message on stderr, for an
// unknown key (a usage error).
bool EngineOption(const std::string& engine, const TEngineProfile*& profile);

// gameDir may also be a path inside the game ("/games/et/etmain"): it is then cut at the base folder. Without
// a profile (no --engine), the engine the folder looks like (GuessGame); without a mod given, the mod guessed
// for that engine, or the profile's usual mod when another engine was named. False, with the reason, when no
// engine was named and the folder is no game folder of any.
bool ResolveGameOptions(std::string& gameDir, const TEngineProfile*& profile, bool modGiven, std::string& mod,
                        std::string& error);

} // namespace tarvel
