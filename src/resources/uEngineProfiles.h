// The engines Tarvel knows, one row each: where a game keeps its data, in which order the engine stacks its
// archives and loose files, how it turns a picture or model name into files to try, which shader definition
// it keeps, and the model limits its renderer enforces. Each row is pinned to one release of the engine's
// source, and every fact names the file and function it was read from (the *Source strings), so that a row
// can be checked again when the engine changes.
//
// The rows describe a game played locally. Connected to a pure server, every engine reorders its archives by
// the server's list (FS_ReorderPurePaks), opens only files in the server's archives (loose files only for a
// few kinds such as .cfg), and ET: Legacy and ioquake3 then leave pk3dirs out; Tarvel does not model that.
//
// The table is plain data; uGameFolder decides which row fits a folder, uGameFileSystem mounts a game by a
// row. The Key of a row is the value a command-line option names it by ("et", "etlegacy", "q3", "rtcw").
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tarvel {

enum class TEngineProfileId { ET, ETLegacy, Quake3, RTCW };

// How a name asked for (a picture in a shader stage, a model path) becomes the file names the engine tries.
enum class TNameRule {
    // The name as given first when its extension is one of the table's; then the name with each other
    // extension
    // of the table in order. A name whose extension is not in the table (or that has none) keeps it and gets
    // each
    // of the table's added ("x.foo" -> "x.foo.tga", ...).
    NamedFirst,
    // The extension is dropped and the table is tried in order; the named extension has no say.
    TableOrder,
    // The name exactly as given, and only for ".tga" the same name with ".jpg"; a name with an extension
    // outside
    // the table is never found.
    TgaFallsBackToJpg,
};

// Where loose files of a game folder stand against that folder's archives.
enum class TLoosePlace {
    AboveArchives, // the folder is searched before its archives (a loose file overrides every archive)
    BelowArchives, // the archives are searched first (an archive overrides a loose file of the same name)
};

// Which of two definitions of one shader name (in differently named .shader files) the engine uses.
enum class TShaderDuplicate {
    // The engine reads the shader files in the reverse of its file listing (which lists the highest-priority
    // search path first), joins their text and takes the first definition of a name: the definition in the
    // file
    // of the lowest-priority search path wins; within one archive, the file stored later wins. A file of the
    // same name in a higher search path replaces the lower one whole.
    LowestSearchPathWins,
};

// The limits a model must keep to load in the engine. 0 means the engine has no such format or limit.
struct TModelLimits {
    int MaxQPath = 0;        // MAX_QPATH: a model, skin or shader path must be shorter (the last byte is NUL)
    int MaxShaderName = 0;   // the shader name field of an MD3 surface, with its NUL
    int MD3MaxLods = 0;      // MD3_MAX_LODS: model_1.md3 ... are tried up to this count
    int MD3MaxVerts = 0;     // MD3_MAX_VERTS (per surface; header value)
    int MD3MaxTriangles = 0; // MD3_MAX_TRIANGLES (per surface; header value)
    int MD3MaxSurfaces = 0;  // MD3_MAX_SURFACES (per model; header value)
    int MD3MaxFrames = 0;    // MD3_MAX_FRAMES (per model)
    int MD3MaxTags = 0;      // MD3_MAX_TAGS (per frame)
    int MD3MaxShaders = 0;   // MD3_MAX_SHADERS (per surface)
    // The most vertices and triangles of one surface the engine loads and draws. The loaders (R_LoadMD3 and
    // its kin) refuse a surface above SHADER_MAX_VERTEXES / SHADER_MAX_INDEXES (ioquake3 at them already and
    // leaves the model out; ET 2.60b, ET: Legacy and RTCW stop the map with ERR_DROP), and the first draw of
    // a surface that reaches them stops the map (RB_CheckOverflow in tr_surface.c, all four engines:
    // verts >= SHADER_MAX_VERTEXES or indexes >= SHADER_MAX_INDEXES), so the largest usable surface is one
    // below: SHADER_MAX_VERTEXES - 1 vertices and (SHADER_MAX_INDEXES - 1) / 3 triangles.
    int SurfaceMaxVerts = 0;
    int SurfaceMaxTriangles = 0;
    int MDMMaxVerts = 0; // MDM_MAX_VERTS (per surface)
    int MDMMaxTriangles = 0;
    int MDMMaxSurfaces = 0;
    int MDMMaxTags = 0;
    int MDXMaxBones = 0;    // MDX_MAX_BONES
    int MDSMaxBones = 0;    // MDS_MAX_BONES
    int MaxShaderFiles = 0; // MAX_SHADER_FILES: .shader files beyond this count are not read
};

// Where each fact of a row was read: "repository path function" strings.
struct TProfileSources {
    const char* Folders;  // base folder, marker, mods
    const char* Archives; // archive order, loose files, pk3dirs
    const char* Lookup;   // case and separator rules
    const char* Images;   // picture names and extensions
    const char* Models;   // model names and MD3/MDC order
    const char* Shaders;  // duplicate shader definitions
    const char* Limits;   // model limits
};

struct TEngineProfile {
    TEngineProfileId Id;
    const char* Key;         // "et", "etlegacy", "q3", "rtcw"
    const char* DisplayName; // shown to the user
    const char* Release;     // the source release the row was read from (repository and commit)
    const char* BaseFolder;  // "etmain", "baseq3", "main"
    // The archive inside the base folder whose presence marks a game folder of this engine.
    const char* MarkerArchive;
    // The mod the engine loads when none is named ("legacy" for ET: Legacy), empty when none.
    const char* DefaultMod;

    // Archives of a folder are loaded in FS_PathCmp order of their names (ASCII case ignored, "\" and ":"
    // read as
    // "/"), each loaded one above the ones before it: the name that sorts last overrides. Names starting with
    // SortLastPrefix sort with their first two letters read as "zz" (RTCW's mp_pak* above pak*); names
    // starting with SkipPrefix are not loaded at all. Both prefixes compare case-sensitively, as the engine's
    // strncmp does.
    const char* SortLastPrefix;
    const char* SkipPrefix;
    // The engine reads no more than this many archives of a folder (0: no limit). It cuts the list before
    // sorting, so which ones it drops depends on the order the system lists them; Tarvel drops the ones that
    // sort last.
    int MaxArchivesPerFolder;
    TLoosePlace LooseFiles;
    bool Pk3Dirs; // folders named *.pk3dir are archives, sorted among the .pk3 files by the same order
    // Archive entries are found ignoring ASCII case with "\" and "/" alike; loose files are opened through
    // the operating system, so on Linux their case must match when this is true.
    bool LooseFilesCaseSensitive;

    std::vector<std::string> ImageExtensions; // with dots, in the engine's table order
    TNameRule ImageRule;
    // After every candidate failed, the engine asks once more with the name's last three letters in upper
    // case (ET 2.60b and RTCW on Linux, for loose files written on Windows).
    bool ImageUpperCaseRetry;
    std::vector<std::string> ModelExtensions; // the MD3 family, in the engine's order
    TNameRule ModelRule;

    TShaderDuplicate ShaderDuplicates;
    TModelLimits Limits;
    TProfileSources Sources;
};

// Every profile, in a fixed order: ET 2.60b, ET: Legacy, Quake 3, RTCW multiplayer.
const std::vector<TEngineProfile>& EngineProfiles();
// The profile of an id (every id has one).
const TEngineProfile& EngineProfile(TEngineProfileId id);
// The profile whose Key is key (ASCII case ignored), or nullptr.
const TEngineProfile* FindEngineProfile(const std::string& key);

// The engine's FS_PathCmp: negative, zero or positive as a sorts before, with or after b (ASCII letters
// compared as upper case, "\" and ":" as "/", bytes as signed chars).
int EnginePathCompare(const std::string& a, const std::string& b);
// The archive names of one folder (file names, ".pk3" files and, where the profile has them, ".pk3dir"
// folders) in the engine's load order: the first is loaded first, the last overrides all others. Names the
// profile skips and names beyond its archive limit are left out.
std::vector<std::string> OrderArchives(const TEngineProfile& profile, std::vector<std::string> names);

// The file names the engine tries for a picture name, in order (the first that exists is used).
std::vector<std::string> ImageCandidates(const TEngineProfile& profile, const std::string& name);
// The file names the engine tries for an MD3-family model name (".md3" or ".mdc"), in order. Other names are
// tried as given.
std::vector<std::string> ModelCandidates(const TEngineProfile& profile, const std::string& name);
// The name a surface is known by once the engine loaded it, the name skin lines are matched against (with
// lodSuffixCut, as R_LoadMD3 and R_LoadMDC do: lower case, and the last two characters cut when the
// second-to-last is "_"; else, as R_LoadMDS and R_LoadMDM do, as stored). Two surfaces whose names meet here
// are one name to the engine.
std::string EngineSurfaceName(const std::string& name, bool lodSuffixCut);

} // namespace tarvel
