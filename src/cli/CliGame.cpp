#include "cli/CliGame.h"

#include <iostream>

#include "resources/uGameFolder.h"

namespace tarvel {

bool EngineOption(const std::string& engine, const TEngineProfile*& profile) {
    profile = nullptr;
    if (engine.empty()) return true;
    profile = FindEngineProfile(engine);
    if (!profile) std::cerr << "tarvel-cli: unknown engine \"" << engine << "\" (et, etlegacy, q3 or rtcw)\n";
    return profile != nullptr;
}

bool ResolveGameOptions(std::string& gameDir, const TEngineProfile*& profile, bool modGiven, std::string& mod,
                        std::string& error) {
    if (!IsGameFolder(gameDir)) {
        const std::string cut = CutAtBaseFolder(gameDir);
        if (!cut.empty() && IsGameFolder(cut)) gameDir = cut;
    }
    const TGameGuess guess = GuessGame(gameDir);
    if (!profile) {
        if (!guess.Profile) {
            error = "not a game folder (no etmain/pak0.pk3, baseq3/pak0.pk3 or main/mp_pak0.pk3): " + gameDir;
            return false;
        }
        profile = guess.Profile;
    }
    if (!modGiven) mod = guess.Profile == profile ? guess.Mod : std::string(profile->DefaultMod);
    return true;
}

} // namespace tarvel
