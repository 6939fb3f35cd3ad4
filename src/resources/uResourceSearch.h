// The search for shaders and textures: the game folder and its shader-file index, the map archive's and the
// ShaderList's indexes, and the per-surface resolution that fills the shader database and creates the
// textures.
//
// Everything runs over a TResourceContext that the window keeps and updates (folders, where the current model
// came from, the indexes, the skin, the ShaderList, the model's surfaces) and reports through it: status
// texts through a callback and, after each resolution, one record per surface for the Surfaces page and the
// drawing.
//
// Shader sources are searched in this order: the skin's name replaces the model's, then the ShaderList, the
// map archive, the game (the base folder's scripts folder, then the scripts of the game's archives); plain
// texture files beside the model, in the map archive, in the game. Paths may use "\" or "/"; files on disk
// are found case-insensitively when the exact name is missing.
//
// "The game" is the whole game as its engine mounts it (TGameFileSystem): every archive of the base folder
// ("etmain", "baseq3" or "main"), then of the mod folder, pk3dirs and loose files where the engine has them,
// a later source overriding an earlier one. With only etmain/pak0.pk3 that is the one game archive. The rules
// above stay the window's own; uEngineResolve answers what the engine itself would draw.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "models/ModelKind.h"
#include "resources/uShaderIndex.h"
#include "resources/uSkins.h"

namespace tarvel {

class IModelSurfaces;
class ITextureLoader;
class TShaders;
class TGameFileSystem;
struct TEngineProfile;

// Where a surface's shader or texture was found (stored in TShaderObj::Flags).
constexpr std::int32_t rfGame = 0x01;              // in the game (GameIndex or the game archive)
constexpr std::int32_t rfShaderFound = 0x02;       // a shader of that name is in one of the indexes
constexpr std::int32_t rfTextureFound = 0x04;      // a plain texture file was found
constexpr std::int32_t rfSurfaceNameShader = 0x08; // the model folder + the surface name names a shader
constexpr std::int32_t rfFromSkin = 0x10;          // the name came from the skin
constexpr std::int32_t rfShaderList = 0x20;        // found in ShaderListIndex
constexpr std::int32_t rfArchive = 0x40;           // found in MapIndex or GameIndex, or in an archive

// Where a picture file was found: Source is "model folder", the base folder ("etmain") for a file in it, the
// map archive's file name, or the game's source ("etmain/pak1.pk3", "legacy"); Path the file's name there (a
// path inside the archive or game, or the file name in a folder). Both empty when none was found.
struct TPictureSource {
    std::string Source;
    std::string Path;
};

// What one resolution found for one surface.
struct TSurfaceResolution {
    std::int32_t Flags = 0;
    // The shader object this resolution created for the surface; -1 when nothing was found: the surface is
    // then drawn white, whatever index its shader record still holds.
    std::int32_t ShaderIndex = -1;
    std::string ShaderNameFound; // the name under which the shader was found, or empty
    std::string ShaderFile;      // display text of the shader file, or empty
    // Where the shader file came from: the game's source ("etmain/pak1.pk3", "legacy" for a loose file), the
    // map archive's file name, or the ShaderList; empty when no shader was found.
    std::string ShaderSource;
    // A plain texture file found for the surface (no shader): where it came from, as ShaderSource, or
    // "model folder"; empty otherwise.
    std::string TextureSource;
};

struct TResolveResult {
    // One record per surface of the model (all empty when the resolution stopped early).
    std::vector<TSurfaceResolution> Surfaces;
    // The found-shader list and the shader-file list, one entry per resolved surface in surface order (empty
    // when the resolution stopped before the surfaces).
    std::vector<std::string> ShaderNameFound;
    std::vector<std::string> ShaderFile;
    // Per shader object, per stage: where its picture file was found. Filled when the textures are created.
    std::vector<std::vector<TPictureSource>> StageSources;

    // The shader object to draw the surface with; -1 for none (white).
    std::int32_t ObjectOf(int surface) const;
    // ObjectOf for every surface, in surface order (what the drawing takes as the surfaces' shaders).
    std::vector<std::int32_t> SurfaceObjects() const;
    void Clear();
};

struct TResourceContext {
    // The folder that holds the game's base folder (etmain, baseq3, main), with a trailing separator; empty
    // when none is set.
    std::string GameDir;
    // How a game folder is read (set before SetGameFolder): the engine, nullptr to guess it from the folder
    // (GuessGame); the mod folder, the guess's own (ET: Legacy's "legacy") while GameModGuessed, else GameMod
    // ("" for the base folder alone).
    const TEngineProfile* GameEngine = nullptr;
    bool GameModGuessed = true;
    std::string GameMod;
    // The mounted game; null until a game folder was accepted. Replaced whole by each accepted folder.
    std::shared_ptr<const TGameFileSystem> Game;
    // What mounting the game and reading its scripts warned of (archives or entries skipped).
    std::vector<std::string> GameWarnings;
    // The work folder archive entries are extracted to (map archives below TempDir + "tmpmap/").
    std::string TempDir;

    TModelKind ModelKind = mkNone;
    TModelSource ModelSource = msNone;
    // msDisk: the model file's folder.
    std::string ModelDir;
    // Archive sources: the chosen entry's folder inside the archive (from the PK3 dialog).
    std::string ArchiveFolder;
    // The map archive the model came from; empty unless ModelSource is msMapArchive.
    std::string MapArchivePath;
    // The folder of the file name the model kind's open dialog holds (empty when it holds none); textures are
    // looked for there first.
    std::string ModelFileFolder;
    // Gamma the textures are created at.
    float Gamma = 1.0f;

    TShaderIndexes Indexes;
    TSkin Skin;
    TShaderList ShaderList;

    // Not owned. Surfaces may be null while ModelKind is mkNone; Textures may be null (no textures
    // are created).
    IModelSurfaces* Surfaces = nullptr;
    TShaders* Database = nullptr;
    ITextureLoader* Textures = nullptr;

    // The status line; called with "" to clear it.
    std::function<void(const std::string&)> Status;

    // Filled by every ResolveResources.
    TResolveResult Result;
};

// Path of the archive that marks the game folder (GameDir + "etmain/pak0.pk3" for ET, "main/mp_pak0.pk3" for
// RTCW), by the mounted game's engine, else by the folder's guess; ET's when neither is known.
std::string GameArchivePath(const TResourceContext& ctx);
// The engine the window reads the game as: the mounted game's, else the one chosen, else ET 2.60b.
const TEngineProfile& GameProfile(const TResourceContext& ctx);
// The picture extensions the window tries after a name as given: the engine's own, in its order, then
// ".tga", ".jpg", ".bmp", ".png", ".pcx" where the engine has not named them.
std::vector<std::string> WindowImageExtensions(const TEngineProfile& profile);

// Accepts a game folder: clears the status and GameIndex; when the folder is a game folder of the chosen
// engine (GameEngine, or any when it is guessed), mounts the game, sets GameDir (with a trailing separator)
// and runs BuildGameIndex (which resolves); returns whether it was accepted.
bool SetGameFolder(TResourceContext& ctx, const std::string& path);
// SetGameFolder without the resolution, for running on a worker thread: mounts a fresh game and indexes its
// scripts; ctx is changed only on the way (status) and at the end. The caller resolves afterwards.
bool IndexGameFolder(TResourceContext& ctx, const std::string& path);
// Fills GameIndex from the base folder's scripts folder on disk and the scripts of the game's other sources
// (each name's copy the game uses, extracted into TempDir/scripts), reports the counts in the status line,
// then runs ResolveResources. A script that cannot be read is left out with a warning in GameWarnings.
void BuildGameIndex(TResourceContext& ctx);
// Adds the shader files extracted from a map archive (TempDir/tmpmap/scripts) to MapIndex. Does not clear the
// index first and does not resolve.
void BuildMapIndex(TResourceContext& ctx);
// Rebuilds ShaderListIndex from ctx.ShaderList (existing files, each path once), then runs ResolveResources.
void BuildShaderListIndex(TResourceContext& ctx);
// Reads the shader names of one index entry's file (kind bits select the index, see IndexKind). False for an
// entry outside the index or a missing file.
bool IndexShaderFile(TResourceContext& ctx, std::uint8_t kind, std::int32_t entry);

// Looks a shader name (or its "/" form) up in ShaderListIndex, MapIndex, GameIndex in this order; on a match
// adds the index's flags and sets the file entry and the name position. With addToList, appends the matching
// form (or an empty entry) to the found-shader list.
bool FindShader(TResourceContext& ctx, const std::string& name, bool addToList, std::int32_t& flags,
                std::int32_t& fileEntry, std::int32_t& namePos);
// Full path of the file of a hit; with addToList, appends its display text ("SHADERLIST:\\x.shader",
// "MAP:\\scripts\x.shader", "GAME:\\scripts\x.shader" or the path) to the shader-file list.
std::string ShaderFileOf(TResourceContext& ctx, std::int32_t flags, std::int32_t fileEntry, bool addToList);
// Searches a plain texture file: beside a disk model, in the map archive, in the game archive, trying the
// name and then the extensions ".tga", ".jpg", ".bmp". path receives the name to store as the stage texture
// (a bare file name for a disk hit, the archive entry path with "\" for an archive hit); flags gain
// rfTextureFound and the source bits. Nothing is extracted.
bool FindTexture(TResourceContext& ctx, const std::string& name, std::int32_t& flags, std::string& path);

// The whole per-surface resolution: refills the shader database, the two text lists, the per-surface records
// and the skin's resolved names, then creates the textures. Nothing happens without a model, without surfaces
// or with an empty GameIndex.
void ResolveResources(TResourceContext& ctx);
// Finds, extracts and loads the stage textures of the shader objects (no more objects than the model has
// surfaces) and sets a default blend pair on stages without one.
void CreateTextures(TResourceContext& ctx);

// Extracts one file of the game (the copy the game uses) into tempDir, keeping its folder path; true when the
// file is there afterwards. A file an earlier extraction left there is removed first, so a failed extraction
// never reads as a success.
bool ExtractGameEntry(const TGameFileSystem& game, const std::string& tempDir, const std::string& entryPath);
// Extracts the map archive's "scripts/*.shader" and then one entry into tempDir + "tmpmap/"; true when the
// entry's file is there afterwards (a file an earlier extraction left is removed first). Archive errors pass
// on. The caller runs BuildMapIndex next.
bool ExtractMapEntry(const std::string& mapArchivePath, const std::string& tempDir,
                     const std::string& entryPath);

} // namespace tarvel
