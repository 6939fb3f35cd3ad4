/*
 * Recognises game folders by finding a profile's marking archive inside its base folder, and
 * builds the engine guess on that one test. IsGameFolderOf makes the test for one profile;
 * IsGameFolder asks it of the whole profile table, GuessGame asks it in a fixed order, and
 * GameFolderProfile falls back on that guess. CutAtBaseFolder works on the text of a path without
 * looking at the disk. No state is kept between calls, so a folder changed on disk is seen at the
 * next one.
 */
#include "resources/uGameFolder.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "io/FileExists.h"

namespace tarvel {

namespace fs = std::filesystem;

namespace {

// True when the folder holds an archive the profile loads: a .pk3 file, or a .pk3dir folder where it has
// them.
bool HoldsArchive(const fs::path& folder, const TEngineProfile& profile) {
    std::error_code ec;
    // The error_code forms keep a folder that cannot be read from throwing: the loop ends and the
    // folder counts as holding no archive.
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        std::error_code kindError;
        if (EndsWithNoCase(name, ".pk3") && it->is_regular_file(kindError)) return true;
        if (profile.Pk3Dirs && EndsWithNoCase(name, ".pk3dir") && it->is_directory(kindError)) return true;
    }
    return false;
}

} // namespace

bool IsGameFolderOf(const std::string& gameDir, const TEngineProfile& profile) {
    if (gameDir.empty()) return false;
    return !ResolveExistingFile(JoinPath(JoinPath(gameDir, profile.BaseFolder), profile.MarkerArchive))
                .empty();
}

bool IsGameFolder(const std::string& gameDir) {
    const auto& rows = EngineProfiles();
    return std::any_of(rows.begin(), rows.end(),
                       [&](const TEngineProfile& p) { return IsGameFolderOf(gameDir, p); });
}

std::string CutAtBaseFolder(const std::string& path) {
    const std::string s = ToSlashes(path);
    // Each match overwrites cut, so the last one wins: in "/games/main/etmain/pak0.pk3" it is 7
    // for "main", then 12 for "etmain", which gives "/games/main/".
    std::size_t cut = std::string::npos;
    std::size_t start = 0;
    while (start <= s.size()) {
        std::size_t end = s.find('/', start);
        if (end == std::string::npos) end = s.size();
        const std::string component = s.substr(start, end - start);
        for (const TEngineProfile& p : EngineProfiles())
            if (!component.empty() && SameTextAscii(component, p.BaseFolder)) cut = start;
        start = end + 1;
    }
    if (cut == std::string::npos) return {};
    // A base folder at the very start of a relative path leaves the current folder.
    return cut == 0 ? std::string("./") : s.substr(0, cut);
}

TGameGuess GuessGame(const std::string& gameDir) {
    TGameGuess guess;
    const TEngineProfile& et = EngineProfile(TEngineProfileId::ET);
    if (IsGameFolderOf(gameDir, et)) {
        const TEngineProfile& legacy = EngineProfile(TEngineProfileId::ETLegacy);
        // Both ET profiles are recognised by etmain, so the default mod's folder beside it decides
        // between them.
        if (!ResolveExistingFolder(JoinPath(gameDir, legacy.DefaultMod)).empty()) {
            guess.Profile = &legacy;
            guess.Mod = legacy.DefaultMod;
        } else {
            guess.Profile = &et;
        }
        return guess;
    }
    for (TEngineProfileId id : {TEngineProfileId::Quake3, TEngineProfileId::RTCW}) {
        const TEngineProfile& p = EngineProfile(id);
        if (IsGameFolderOf(gameDir, p)) {
            guess.Profile = &p;
            return guess;
        }
    }
    return guess;
}

const TEngineProfile& GameFolderProfile(const std::string& gameDir, const TEngineProfile* chosen) {
    if (chosen) return *chosen;
    // The result is a reference: a chosen profile must outlive its use by the caller.
    const TEngineProfile* guessed = gameDir.empty() ? nullptr : GuessGame(gameDir).Profile;
    return guessed ? *guessed : EngineProfile(TEngineProfileId::ET);
}

std::string MarkerArchivePath(const std::string& gameDir, const TEngineProfile& profile) {
    return JoinPath(gameDir, std::string(profile.BaseFolder) + "/" + profile.MarkerArchive);
}

std::vector<std::string> ListModFolders(const std::string& gameDir, const TEngineProfile& profile) {
    std::vector<std::string> mods;
    const std::string root = ResolveExistingFolder(gameDir);
    if (root.empty()) return mods;
    std::error_code ec;
    for (fs::directory_iterator it(root, ec), end; !ec && it != end; it.increment(ec)) {
        // Kept apart from ec, which the loop condition tests: an entry whose kind cannot be read
        // is skipped and does not end the listing.
        std::error_code kindError;
        if (!it->is_directory(kindError)) continue;
        const std::string name = it->path().filename().string();
        if (SameTextAscii(name, profile.BaseFolder)) continue;
        if (HoldsArchive(it->path(), profile)) mods.push_back(name);
    }
    std::sort(mods.begin(), mods.end(), [](const std::string& a, const std::string& b) {
        return LowerCaseAscii(a) < LowerCaseAscii(b);
    });
    return mods;
}

} // namespace tarvel
