/*
 * Works out which shader script or picture each surface of a model uses and loads the result into
 * the context's shader database. Indexing functions first read the shader names of the ShaderList,
 * the map archive and the game into three indexes on TResourceContext. ResolveResources then walks
 * the surfaces with one TSession, loads the script whose index entry matches or falls back to a
 * picture, and finally has the pictures of the shader stages loaded. The context carries all
 * lasting state, while the session only holds caches for one run. The game index must be filled
 * first, since resolving stops early when it is empty.
 */
#include "resources/uResourceSearch.h"

#include <filesystem>

#include <algorithm>
#include <iterator>
#include <tuple>
#include <memory>
#include <unordered_map>

#include "io/FileExists.h"
#include "io/FileIO.h"
#include "resources/TextureLoader.h"
#include "resources/uEngineProfiles.h"
#include "resources/uGameFileSystem.h"
#include "resources/uGameFolder.h"
#include "resources/uModelSurfaces.h"
#include "resources/uPK3Archive.h"
#include "resources/uQ3Shaders.h"

namespace tarvel {

namespace {

// Blend factors set on a stage without blendFunc once its texture is known.
constexpr std::int32_t kSrcAlpha = 0x0302;
constexpr std::int32_t kOneMinusSrcAlpha = 0x0303;
// Together with kZero as the destination factor this multiplies the picture with what is already
// drawn, whereas the alpha pair above mixes the two by the picture's alpha.
constexpr std::int32_t kDstColor = 0x0306;
constexpr std::int32_t kZero = 0;

// The picture extensions the window knows, in the order it tries those the engine does not name.
const char* const kWindowImageExts[] = {".tga", ".jpg", ".bmp", ".png", ".pcx"};

// Labels of where a picture was found (TResolveResult::StageSources, TSurfaceResolution::TextureSource).
const char* const kModelFolder = "model folder";

// The status callback is optional. Empty texts are passed on too, and callers send them before and
// after longer work.
void Say(const TResourceContext& ctx, const std::string& text) {
    if (ctx.Status) ctx.Status(text);
}

// Removes every quote in the text, not just an outer pair, so a"b"c becomes abc.
std::string StripQuotes(std::string s) {
    s.erase(std::remove(s.begin(), s.end(), '"'), s.end());
    return s;
}

// Map files get their own folder below the work folder, apart from game files extracted directly
// into it. IndexedFilePath and BuildMapIndex spell out the same "tmpmap/" and must change with it.
std::string MapTempDir(const std::string& tempDir) {
    return JoinPath(tempDir, "tmpmap/");
}

// A shader file as LoadShader sees it: its lines normalised once, where each line starts in their joined
// text, and the first line of each text.
struct TShaderScript {
    // There is no newline after the last line. The lines "a", "bc", "a" give Joined "a\nbc\na",
    // Starts 0, 2, 5 and FirstLine a = 0, bc = 1.
    std::string Joined; // normalised lines, separated by "\n"
    std::vector<std::size_t> Starts;
    // The value is a line number, to be used as an index into Starts, not an offset into Joined.
    std::unordered_map<std::string, std::size_t> FirstLine;
};

// Position of the first entry of a name in one index.
struct TNameHit {
    // Position of the script in its index; -1 means no hit.
    std::int32_t Entry = -1;
    // Position of the name within that script's ShaderNames.
    std::int32_t Pos = -1;
};

// State of one resolution: archives opened at most once, each shader file read and normalised once, each
// archive entry extracted once, each file looked up on disk once, and the three indexes hashed by shader
// name.
class TSession {
  public:
    // Game stays null when GameDir is empty, even if the context still holds a mounted game, so
    // later code needs to test only Game.
    explicit TSession(TResourceContext& ctx)
        : Ctx(ctx), Game(ctx.GameDir.empty() ? nullptr : ctx.Game),
          Exts(WindowImageExtensions(GameProfile(ctx))) {}
    // Held by reference, so the context must outlive the session. The indexes must not change
    // while a session is in use, because Names hashes them only once.
    TResourceContext& Ctx;
    // The game searched (held for the whole resolution), or null without a game folder.
    const std::shared_ptr<const TGameFileSystem> Game;
    // The picture extensions tried after a name as given.
    const std::vector<std::string> Exts;
    // Archive entries extracted during this resolution: target path -> file found there.
    std::unordered_map<std::string, std::string> Extracted;

    // Opens the archive on the first call, so callers check that MapArchivePath is not empty
    // before they ask for it.
    TPK3Archive& Map() { return Open(Map_, Ctx.MapArchivePath, MapTempDir(Ctx.TempDir)); }

    // ResolveExistingFile, remembered for the resolution.
    const std::string& ExistingFile(const std::string& path) {
        // An empty result, meaning no such file, is remembered as well, so a file that appears on
        // disk later in the same resolution is not noticed. The returned reference stays valid
        // when the map grows, as unordered_map does not move its elements.
        auto it = Existing_.find(path);
        if (it == Existing_.end()) it = Existing_.emplace(path, ResolveExistingFile(path)).first;
        return it->second;
    }

    // The normalised script of an existing shader file (real path).
    const TShaderScript& Script(const std::string& realPath) {
        auto it = Scripts_.find(realPath);
        if (it != Scripts_.end()) return it->second;
        std::vector<std::uint8_t> bytes;
        ReadWholeFile(realPath, bytes);
        TShaderScript sc;
        for (const std::string& raw : SplitShaderLines(std::string(bytes.begin(), bytes.end()))) {
            std::string line = NormaliseShaderLine(raw);
            // The separator is added before the start offset is taken, so that the offset points
            // at the line's first character and not at the newline.
            if (!sc.Starts.empty()) sc.Joined += '\n';
            // emplace keeps an existing entry, so a repeated line maps to its first occurrence.
            // The size of Starts is this line's number only because its own offset is pushed
            // afterwards.
            sc.FirstLine.emplace(line, sc.Starts.size());
            sc.Starts.push_back(sc.Joined.size());
            sc.Joined += line;
        }
        return Scripts_.emplace(realPath, std::move(sc)).first->second;
    }

    // The first entry of a name in each of the three indexes (ShaderList, map, game).
    const std::unordered_map<std::string, TNameHit>& Names(int which) {
        // Built on first use for all three indexes together; which must be 0, 1 or 2 in the order
        // of the array below.
        if (!NamesBuilt_) {
            const TETShaders* order[] = {&Ctx.Indexes.ShaderListIndex, &Ctx.Indexes.MapIndex,
                                         &Ctx.Indexes.GameIndex};
            for (int k = 0; k < 3; ++k)
                for (std::size_t e = 0; e < order[k]->size(); ++e) {
                    const auto& names = (*order[k])[e].ShaderNames;
                    // Entries and names are visited in ascending order and emplace never replaces,
                    // so a name found in several scripts keeps the earliest script and, within it,
                    // the earliest position.
                    for (std::size_t n = 0; n < names.size(); ++n)
                        Names_[k].emplace(
                            names[n], TNameHit{static_cast<std::int32_t>(e), static_cast<std::int32_t>(n)});
                }
            NamesBuilt_ = true;
        }
        return Names_[which];
    }

  private:
    std::unique_ptr<TPK3Archive> Map_;
    std::unordered_map<std::string, TShaderScript> Scripts_;
    std::unordered_map<std::string, std::string> Existing_;
    std::unordered_map<std::string, TNameHit> Names_[3];
    bool NamesBuilt_ = false;

    static TPK3Archive& Open(std::unique_ptr<TPK3Archive>& slot, const std::string& file,
                             const std::string& base) {
        if (!slot) {
            auto zip = std::make_unique<TPK3Archive>();
            zip->FileName = file;
            zip->BaseDir = base;
            zip->OpenArchive();
            // The slot is filled only after opening has returned, so an exception leaves it empty
            // and the next call tries again instead of using a half-opened archive.
            slot = std::move(zip);
        }
        return *slot;
    }
};

// The shader object LoadShader would give for the file, from its normalised lines: the text handed to the
// reader starts at the first line that names the shader (the reader finds it there and reads on exactly as in
// the whole file), or is empty when no line does.
std::int32_t LoadShaderCached(TShaders& db, const TShaderScript& sc, const std::string& shaderName,
                              const std::string& altName, std::int32_t flags) {
    // The script may spell the name with either kind of slash, so the alternative name is also
    // looked up with forward slashes.
    std::string altSlashed = altName;
    std::replace(altSlashed.begin(), altSlashed.end(), '\\', '/');
    // One past the last line stands for "not found", which lets std::min pick the earliest match
    // without a special case.
    std::size_t first = sc.Starts.size();
    for (const std::string* n : {&shaderName, &altName, static_cast<const std::string*>(&altSlashed)}) {
        const auto it = sc.FirstLine.find(*n);
        if (it != sc.FirstLine.end()) first = std::min(first, it->second);
    }
    // The reader is called even without a matching line, so the surface still receives whatever
    // index it returns for an empty text.
    if (first == sc.Starts.size()) return db.LoadShaderFromText(std::string(), shaderName, altName, flags);
    return db.LoadShaderFromText(sc.Joined.substr(sc.Starts[first]), shaderName, altName, flags);
}

// FindShader over the hashed indexes: the same hit as the scan in index, entry and name order.
bool FindShaderIn(TSession& s, const std::string& name, bool addToList, std::int32_t& flags,
                  std::int32_t& fileEntry, std::int32_t& namePos) {
    TResourceContext& ctx = s.Ctx;
    // The two positions are reset on every call, but flags is only added to. A caller that needs
    // the flags of this lookup alone must pass in a zero, as ResolveResources does with hitFlags.
    fileEntry = -1;
    namePos = -1;
    std::string slashed = name;
    std::replace(slashed.begin(), slashed.end(), '\\', '/');
    // The order must match that of TSession::Names: ShaderList, map, game. It is also the
    // priority, because the first index with a hit ends the search.
    const std::int32_t indexFlags[] = {rfShaderFound | rfShaderList, rfShaderFound | rfArchive,
                                       rfShaderFound | rfGame | rfArchive};
    for (int k = 0; k < 3; ++k) {
        const auto& names = s.Names(k);
        // Both spellings are looked up because a caller may pass backslashes while the scripts use
        // forward slashes.
        const auto a = names.find(name);
        const auto b = names.find(slashed);
        const TNameHit* hit = nullptr;
        bool exact = false;
        if (a != names.end()) {
            hit = &a->second;
            exact = true;
        }
        // The spelling that comes first in the index wins, not the exact one. If the name as given
        // is at entry 2 and the slashed one at entry 1, the slashed hit is taken. For a name
        // without backslashes both lookups give the same hit, and the strict comparison keeps the
        // first.
        if (b != names.end() &&
            (!hit || std::tie(b->second.Entry, b->second.Pos) < std::tie(hit->Entry, hit->Pos))) {
            hit = &b->second;
            exact = name == slashed;
        }
        if (!hit) continue;
        flags |= indexFlags[k];
        fileEntry = hit->Entry;
        namePos = hit->Pos;
        if (addToList) ctx.Result.ShaderNameFound.push_back(exact ? name : slashed);
        return true;
    }
    // A failed lookup adds an empty text, so that the list keeps one element for each lookup made
    // with addToList.
    if (addToList) ctx.Result.ShaderNameFound.push_back("");
    return false;
}

// Looks for folder + file in an archive, then with the file's extension replaced by each of exts; file loses
// its extension when the first try fails.
bool FindInArchive(TPK3Archive& zip, const std::string& folder, std::string& file,
                   const std::vector<std::string>& exts, TPK3Item& item) {
    if (zip.FindEntry(folder + file, item)) return true;
    // The caller's file is changed on purpose: a later source searched with the same variable
    // starts from the bare name. "wall.tga" becomes "wall", then "wall" plus each extension is
    // tried in turn.
    file = ChangeFileExt(file, "");
    for (const std::string& ext : exts)
        if (zip.FindEntry(folder + file + ext, item)) return true;
    return false;
}

// The same over the game: the copy the game uses of the first name any of its sources has.
bool FindInGame(const TGameFileSystem& game, const std::string& folder, std::string& file,
                const std::vector<std::string>& exts, TGameFile& hit) {
    // A name as given is preferred in whichever source has it; only when no source does are the
    // extensions tried, each over the whole game before the next one.
    if (game.Find(folder + file, hit)) return true;
    file = ChangeFileExt(file, "");
    for (const std::string& ext : exts)
        if (game.Find(folder + file + ext, hit)) return true;
    return false;
}

// Searches the model's folder, then the map archive, then the game, and stops at the first hit. On
// success path is a bare file name for the model's folder and a full inner path with backslashes
// for the archives. On failure flags, path and source are left as they were.
bool FindTextureIn(TSession& s, const std::string& name, std::int32_t& flags, std::string& path,
                   std::string* source = nullptr) {
    TResourceContext& ctx = s.Ctx;
    if (name.empty()) return false;
    const std::string slashed = ToSlashes(name);
    const std::string folder = ExtractFilePath(slashed);
    // Not const, because each failed search strips the extension. After a miss in the model's
    // folder the archives are asked for the name without extension first and then in the order of
    // Exts.
    std::string file = ExtractFileName(slashed);
    auto foundIn = [source](const std::string& where) {
        if (source) *source = where;
    };

    // Applies only to a model opened from disk. The folder part of the name is ignored here, so
    // "textures/a/wall.tga" is looked for as "wall.tga" beside the model.
    if (ctx.ModelSource == msDisk && !ctx.ModelDir.empty()) {
        if (FileExists(JoinPath(ctx.ModelDir, file))) {
            path = file;
            flags |= rfTextureFound;
            foundIn(kModelFolder);
            return true;
        }
        file = ChangeFileExt(file, "");
        for (const std::string& ext : s.Exts)
            if (FileExists(JoinPath(ctx.ModelDir, file + ext))) {
                path = file + ext;
                flags |= rfTextureFound;
                foundIn(kModelFolder);
                return true;
            }
    }
    TPK3Item item;
    // The path is tested first so that the archive is opened only when one is set.
    if (!ctx.MapArchivePath.empty() && FindInArchive(s.Map(), folder, file, s.Exts, item)) {
        path = ToBackslashes(item.FullPath());
        flags |= rfTextureFound | rfArchive;
        foundIn(ExtractFileName(ctx.MapArchivePath));
        return true;
    }
    TGameFile hit;
    if (s.Game && FindInGame(*s.Game, folder, file, s.Exts, hit)) {
        path = ToBackslashes(hit.Path);
        flags |= rfTextureFound | rfGame | rfArchive;
        foundIn(s.Game->SourceLabel(hit));
        return true;
    }
    return false;
}

// Looks a stage texture up in an archive: the entry fullName, else fullName without its extension + each of
// exts; extracts the entry found (once per resolution) and returns its file below base.
std::string ExtractStageTexture(TPK3Archive& zip, const std::string& fullName,
                                const std::vector<std::string>& exts,
                                std::unordered_map<std::string, std::string>& extracted, std::string* entry) {
    // Unlike FindInArchive this leaves the caller's name alone, so the game search that follows
    // still gets the full name with its extension.
    TPK3Item item;
    bool found = zip.FindEntry(fullName, item);
    const std::string stem = ChangeFileExt(fullName, "");
    for (std::size_t i = 0; !found && i < exts.size(); ++i)
        found = zip.FindEntry(stem + exts[i], item);
    if (!found) return {};
    // Reported before extraction, so it may be set although the function returns an empty path;
    // CreateTexturesIn clears it in that case.
    if (entry) *entry = item.FullPath();
    // The target path is the cache key. Map entries lie below "tmpmap/" and game files directly
    // below the work folder, so the same inner path in both gets two different keys.
    const std::string target = JoinPath(zip.BaseDir, item.FullPath());
    const auto done = extracted.find(target);
    if (done != extracted.end()) return done->second;
    zip.ExtractItem(item);
    // An extraction that left no file is stored as an empty path, so it is not tried again for the
    // next stage that uses the picture.
    return extracted[target] = ResolveExistingFile(target);
}

// The same over the game, extracting into the work folder; source receives the game's source of the file.
// A file the game lists but that cannot be read is an archive error, as for a single archive.
std::string ExtractGameTexture(TSession& s, const std::string& fullName, std::string& source,
                               std::string& path) {
    // s.Game must not be null here; the caller tests it.
    TGameFile hit;
    bool found = s.Game->Find(fullName, hit);
    const std::string stem = ChangeFileExt(fullName, "");
    for (std::size_t i = 0; !found && i < s.Exts.size(); ++i)
        found = s.Game->Find(stem + s.Exts[i], hit);
    if (!found) return {};
    source = s.Game->SourceLabel(hit);
    path = hit.Path;
    const std::string target = JoinPath(s.Ctx.TempDir, hit.Path);
    const auto done = s.Extracted.find(target);
    if (done != s.Extracted.end()) return done->second;
    std::string written, error;
    // The exception leaves CreateTexturesIn and ends the whole resolution, unlike a picture that
    // is merely not found, which only leaves its stage without a texture.
    if (!s.Game->Extract(hit, s.Ctx.TempDir, written, error)) throw EArchiveError(error);
    return s.Extracted[target] = ResolveExistingFile(written);
}

// Finds, extracts and loads the picture of each shader stage and notes where it came from. It
// reads the shaders already in the database, so ResolveResources calls it after the last surface
// has been handled.
void CreateTexturesIn(TSession& s) {
    TResourceContext& ctx = s.Ctx;
    if (ctx.ModelKind == mkNone || !ctx.Database || ctx.Database->Shaders.empty()) return;
    Say(ctx, "Creating textures...");
    const std::size_t surfaces =
        ctx.Surfaces ? static_cast<std::size_t>(std::max(0, ctx.Surfaces->SurfaceCount())) : 0;
    // Goes no further than the number of surfaces, even if the database holds more shader objects.
    // With 5 objects and 3 surfaces, StageSources gets 3 elements.
    const std::size_t objects = std::min(ctx.Database->Shaders.size(), surfaces);
    const std::string baseFolder = GameProfile(ctx).BaseFolder;
    ctx.Result.StageSources.assign(objects, {});
    for (std::size_t o = 0; o < objects; ++o) {
        std::vector<TPictureSource>& sources = ctx.Result.StageSources[o];
        // Sized to the number of stages before the loop, so the references taken into it below
        // stay valid.
        sources.assign(ctx.Database->Shaders[o].Stages.size(), TPictureSource{});
        std::size_t stageIndex = 0;
        for (TShaderTexture& stage : ctx.Database->Shaders[o].Stages) {
            std::string& source = sources[stageIndex].Source;
            std::string& foundPath = sources[stageIndex].Path;
            // Advanced before any continue, so a skipped stage keeps its empty slot and later
            // stages stay aligned with their sources.
            ++stageIndex;
            const std::string fullName = ToSlashes(stage.Name);
            const std::string fileName = ExtractFileName(fullName);
            // Cleared first, so that a stage whose picture is not found does not keep the texture
            // of an earlier run.
            stage.GLTexture = 0;
            stage.HasAlpha = false;
            // These stages need no picture file. They keep a zero texture here and an empty
            // source.
            if (stage.Lightmap || stage.WhiteImage) {
                Say(ctx, "");
                continue;
            }
            if (fileName.empty()) continue;

            std::string file;
            // The two folder lookups use only the file name and try it just as written; the
            // extensions are tried only in the map archive and the game below.
            if (!ctx.ModelFileFolder.empty()) file = s.ExistingFile(JoinPath(ctx.ModelFileFolder, fileName));
            if (!file.empty()) {
                source = kModelFolder;
                foundPath = ExtractFileName(file);
            }
            // A picture lying directly in the game's base folder comes before the archives, again
            // without regard to the folder named in the shader.
            if (file.empty() && !ctx.GameDir.empty()) {
                file = s.ExistingFile(JoinPath(ctx.GameDir, baseFolder + "/" + fileName));
                if (!file.empty()) {
                    source = baseFolder;
                    foundPath = ExtractFileName(file);
                }
            }
            if (file.empty() && !ctx.MapArchivePath.empty()) {
                file = ExtractStageTexture(s.Map(), fullName, s.Exts, s.Extracted, &foundPath);
                if (!file.empty()) source = ExtractFileName(ctx.MapArchivePath);
            }
            if (file.empty() && s.Game) file = ExtractGameTexture(s, fullName, source, foundPath);
            // The archive lookups may have set a source or path for an entry that then gave no
            // file. Clearing them keeps the comparison with the engine from counting a picture
            // that is not shown.
            if (file.empty()) {
                source.clear();
                foundPath.clear();
            }
            // Without a texture loader the sources recorded above still stand, so a resolution can
            // be examined without drawing.
            if (file.empty() || !ctx.Textures) continue;

            std::string ext;
            std::int32_t w = 0, h = 0;
            if (ctx.Textures->ImageSize(file, ext, w, h)) {
                stage.Width = w;
                stage.Height = h;
            }
            stage.GLTexture = ctx.Textures->LoadTextureWithGamma(file, ctx.Gamma);
            // A texture that failed to load counts as having no alpha, and so gets the multiplying
            // factors below if the stage sets none itself.
            stage.HasAlpha = stage.GLTexture != 0 && ctx.Textures->TextureHasAlpha(stage.GLTexture);
            // Two zeros mean that the stage has no blend factors yet; factors read from the script
            // are kept.
            if (stage.BlendSrc == 0 && stage.BlendDst == 0) {
                if (stage.HasAlpha) {
                    stage.BlendSrc = kSrcAlpha;
                    stage.BlendDst = kOneMinusSrcAlpha;
                } else {
                    stage.BlendSrc = kDstColor;
                    stage.BlendDst = kZero;
                }
            }
        }
    }
}

void AddFound(TResolveResult& r, const std::string& text) {
    r.ShaderNameFound.push_back(text);
}

// Where the file of a FindShader hit came from (TSurfaceResolution::ShaderSource).
std::string ShaderSourceOf(const TResourceContext& ctx, std::int32_t flags, std::int32_t entry) {
    // Tested first because a ShaderList hit needs no index entry to be named. Map and game hits
    // both carry rfArchive, so rfGame is what tells them apart.
    if (flags & rfShaderList) return "ShaderList";
    const TETShaders& index = (flags & rfGame) ? ctx.Indexes.GameIndex : ctx.Indexes.MapIndex;
    if (entry < 0 || static_cast<std::size_t>(entry) >= index.size()) return {};
    return (flags & rfGame) ? index[static_cast<std::size_t>(entry)].Origin
                            : ExtractFileName(ctx.MapArchivePath);
}

// Index entry's file path and display text for ShaderFileOf.
bool EntryAt(const TETShaders& index, std::int32_t entry, const TETShader*& e) {
    // On failure e is left untouched. On success it points into the index and becomes invalid when
    // the index grows or is cleared.
    if (entry < 0 || static_cast<std::size_t>(entry) >= index.size()) return false;
    e = &index[static_cast<std::size_t>(entry)];
    return true;
}

// Source tells where a game script lies: 0 for the base folder's own scripts folder, 1 for a copy
// in the work folder's scripts folder. Map scripts are read from their extracted copies, and
// ShaderList entries already hold their full path.
std::string IndexedFilePath(const TResourceContext& ctx, bool game, bool map, const TETShader& e) {
    if (map) return JoinPath(ctx.TempDir, "tmpmap/scripts/" + e.FileName);
    if (game) {
        return e.Source == 0 ? JoinPath(ctx.GameDir,
                                        std::string(GameProfile(ctx).BaseFolder) + "/scripts/" + e.FileName)
                             : JoinPath(ctx.TempDir, "scripts/" + e.FileName);
    }
    return e.FileName;
}

// originOf gives a file's TETShader::Origin (null: none).
void AddIndexEntries(TResourceContext& ctx, TETShaders& index, const std::vector<std::string>& files,
                     std::uint8_t source, std::uint8_t kind, bool countFiles,
                     const std::function<std::string(const std::string&)>& originOf = {}) {
    for (const std::string& name : files) {
        // The first file of a name wins. IndexGame relies on this: it adds the base folder's loose
        // scripts before the extracted ones, so a loose "a.shader" is kept over a packed one.
        if (IndexHasFile(index, name)) continue;
        TETShader e;
        e.Source = source;
        e.FileName = name;
        if (originOf) e.Origin = originOf(name);
        // The entry must be in the index before IndexShaderFile is called, since that function
        // finds it by position. An entry whose file cannot be found remains, with no names.
        index.push_back(std::move(e));
        if (countFiles) ++ctx.Indexes.ShaderFileCount;
        IndexShaderFile(ctx, kind, static_cast<std::int32_t>(index.size() - 1));
    }
}

} // namespace

// Gives -1 for a surface outside the list, so callers can pass an unchecked number.
std::int32_t TResolveResult::ObjectOf(int surface) const {
    if (surface < 0 || static_cast<std::size_t>(surface) >= Surfaces.size()) return -1;
    return Surfaces[static_cast<std::size_t>(surface)].ShaderIndex;
}

std::vector<std::int32_t> TResolveResult::SurfaceObjects() const {
    std::vector<std::int32_t> out;
    out.reserve(Surfaces.size());
    for (const TSurfaceResolution& r : Surfaces)
        out.push_back(r.ShaderIndex);
    return out;
}

void TResolveResult::Clear() {
    Surfaces.clear();
    ShaderNameFound.clear();
    ShaderFile.clear();
    StageSources.clear();
}

// The mounted game's profile comes before the one set on the context, and ET is the last resort,
// so there is always a profile to return.
const TEngineProfile& GameProfile(const TResourceContext& ctx) {
    if (ctx.Game && ctx.Game->Profile()) return *ctx.Game->Profile();
    if (ctx.GameEngine) return *ctx.GameEngine;
    return EngineProfile(TEngineProfileId::ET);
}

// The profile's own order comes first and the window's remaining extensions follow without
// repeats. A profile with ".jpg" and ".tga" gives .jpg, .tga, .bmp, .png, .pcx.
std::vector<std::string> WindowImageExtensions(const TEngineProfile& profile) {
    std::vector<std::string> exts = profile.ImageExtensions;
    for (const char* ext : kWindowImageExts)
        if (std::find(exts.begin(), exts.end(), ext) == exts.end()) exts.emplace_back(ext);
    return exts;
}

std::string GameArchivePath(const TResourceContext& ctx) {
    const TEngineProfile* mounted = ctx.Game ? ctx.Game->Profile() : nullptr;
    return MarkerArchivePath(ctx.GameDir,
                             mounted ? *mounted : GameFolderProfile(ctx.GameDir, ctx.GameEngine));
}

bool SetGameFolder(TResourceContext& ctx, const std::string& path) {
    // When this fails the earlier results are not resolved again, although the game index has
    // already been cleared.
    if (!IndexGameFolder(ctx, path)) return false;
    ResolveResources(ctx);
    return true;
}

namespace {

// Reads a script of the game and writes it into scriptsDir under its own file name, replacing a file there
// only after the whole script was read.
bool WriteGameScript(const TGameFileSystem& game, const TGameFile& file, const std::string& scriptsDir,
                     std::string& error) {
    std::vector<std::uint8_t> bytes;
    // Reading comes first, so an unreadable script leaves an existing target untouched.
    if (!game.ReadFile(file, bytes, error)) return false;
    std::error_code ec;
    std::filesystem::create_directories(scriptsDir, ec);
    const std::string target = JoinPath(scriptsDir, ExtractFileName(file.Path));
    // A writer that throws and one that returns false both end as an error text, so IndexGame can
    // skip a single script and go on with the rest.
    try {
        TSafeFileWriter out(target, false); // a scratch copy in the work folder
        if (out.Write(bytes.data(), bytes.size()) && out.Commit()) return true;
    } catch (const EFileError& e) {
        error = e.what();
        return false;
    }
    error = "cannot write \"" + target + "\"";
    return false;
}

// Fills GameIndex (cleared by the caller) from the mounted game, without resolving.
void IndexGame(TResourceContext& ctx) {
    TETShaders& index = ctx.Indexes.GameIndex;
    const std::string baseFolder = GameProfile(ctx).BaseFolder;
    Say(ctx, "Checking for shader-files in game-directory...");
    AddIndexEntries(ctx, index, ListFilesWithExt(JoinPath(ctx.GameDir, baseFolder + "/scripts/"), ".shader"),
                    0, IndexKind::Game, true, [&baseFolder](const std::string&) { return baseFolder; });
    // Without a mounted game only the loose scripts of the base folder are indexed.
    if (!ctx.Game) return;
    const TGameFileSystem& game = *ctx.Game;

    // The scripts of an earlier game would otherwise join this one's index.
    const std::string scriptsDir = JoinPath(ctx.TempDir, "scripts/");
    for (const std::string& old : ListFilesWithExt(scriptsDir, ".shader")) {
        std::error_code ignored;
        std::filesystem::remove(JoinPath(scriptsDir, old), ignored);
    }

    // Each script name's copy the game uses, by the source that holds it; the base folder's own scripts
    // folder was read above.
    const std::vector<TGameSource>& sources = game.Sources();
    std::vector<std::vector<TGameFile>> bySource(sources.size());
    // Grouping by source keeps the status messages in mount order while each script name is still
    // written once, from the copy the game uses.
    for (const TGameDirEntry& entry : game.List("scripts/"))
        if (!entry.Folder && SameTextAscii(ExtractFileExt(entry.Name), ".shader"))
            bySource[entry.File.Source].push_back(entry.File);
    std::unordered_map<std::string, std::string> origins; // lower-cased file name -> source label
    for (std::size_t i = 0; i < sources.size(); ++i) {
        const TGameSource& source = sources[i];
        const bool baseLoose =
            source.Kind == TGameSourceKind::LooseFolder && SameTextAscii(source.Folder, baseFolder);
        // Writing these again would put a second copy of each loose script into the work folder.
        if (baseLoose) continue;
        // A mod's loose files are named by their folder alone.
        const std::string name = ExtractFileName(source.Path);
        Say(ctx, "Checking for shader-files in " +
                     (source.Kind == TGameSourceKind::LooseFolder ? source.Folder
                      : SameTextAscii(source.Folder, baseFolder)  ? name
                                                                  : source.Folder + "/" + name) +
                     "...");
        for (const TGameFile& file : bySource[i]) {
            // Written as scriptsDir + its file name, whatever case the archive gives its folder ("Scripts/"),
            // so that every script lands in the one folder the index lists.
            std::string error;
            // The origin is stored only for a script that was really written; one that fails
            // becomes a warning and does not stop the indexing.
            if (WriteGameScript(game, file, scriptsDir, error))
                origins[LowerCaseAscii(ExtractFileName(file.Path))] = game.SourceLabel(file);
            else
                ctx.GameWarnings.push_back("Skipped " + game.SourceLabel(file) + ": " + file.Path + ": " +
                                           error);
        }
    }
    // The folder itself is listed, not the scripts just written, which is why it was emptied
    // above. Origins are looked up in lower case, so the case of a listed name does not matter.
    AddIndexEntries(ctx, index, ListFilesWithExt(scriptsDir, ".shader"), 1, IndexKind::Game, true,
                    [&origins](const std::string& name) {
                        const auto it = origins.find(LowerCaseAscii(name));
                        return it == origins.end() ? std::string() : it->second;
                    });
}

// Both counters cover the game index only: map and ShaderList scripts are indexed without raising
// them.
void SayTotal(const TResourceContext& ctx) {
    Say(ctx, "Total shaderfiles/shaders found: " + std::to_string(ctx.Indexes.ShaderFileCount) + " / " +
                 std::to_string(ctx.Indexes.ShaderCount));
}

} // namespace

bool IndexGameFolder(TResourceContext& ctx, const std::string& path) {
    Say(ctx, "");
    // Cleared before any check, so a false return leaves the game index empty while GameDir and
    // Game keep their earlier values.
    ctx.Indexes.ClearGameIndex();
    if (path.empty()) return false;
    const std::string folder = WithTrailingSeparator(path);
    const TGameGuess guess = GuessGame(folder);
    // An engine set on the context beats the guess made from the folder, but the folder must still
    // pass the check for that engine.
    const TEngineProfile* profile = ctx.GameEngine ? ctx.GameEngine : guess.Profile;
    if (!profile || !IsGameFolderOf(folder, *profile)) return false;
    // A mod chosen explicitly is used as it is. A guessed mod counts only if the guess was for the
    // same engine; otherwise the engine's default mod is used, because a mod guessed for another
    // engine would not fit.
    const std::string mod = !ctx.GameModGuessed        ? ctx.GameMod
                            : guess.Profile == profile ? guess.Mod
                                                       : std::string(profile->DefaultMod);
    // Mounted into a local object, so a failed mount does not replace the game in use.
    auto game = std::make_shared<TGameFileSystem>();
    std::vector<std::string> warnings;
    if (!game->Mount(folder, *profile, mod, warnings)) {
        ctx.GameWarnings = std::move(warnings);
        return false;
    }
    ctx.GameDir = folder;
    ctx.Game = std::move(game);
    // Must precede IndexGame, which reads GameDir and Game and appends its own warnings to this
    // list.
    ctx.GameWarnings = std::move(warnings);
    IndexGame(ctx);
    SayTotal(ctx);
    return true;
}

// Reads the scripts again from the game already mounted, without mounting it anew, and then
// resolves.
void BuildGameIndex(TResourceContext& ctx) {
    ctx.Indexes.ClearGameIndex();
    IndexGame(ctx);
    SayTotal(ctx);
    ResolveResources(ctx);
}

// Reads the scripts that ExtractMapEntry has put into the work folder. It neither clears the map
// index nor resolves, so files already listed are skipped and the caller resolves afterwards.
void BuildMapIndex(TResourceContext& ctx) {
    Say(ctx, "Checking for shader-files in Map.pk3...");
    AddIndexEntries(ctx, ctx.Indexes.MapIndex,
                    ListFilesWithExt(JoinPath(ctx.TempDir, "tmpmap/scripts/"), ".shader"), 1, IndexKind::Map,
                    false);
    Say(ctx, "");
}

void BuildShaderListIndex(TResourceContext& ctx) {
    Say(ctx, "");
    TETShaders& index = ctx.Indexes.ShaderListIndex;
    ctx.Indexes.ClearShaderListIndex();
    for (const std::string& path : ctx.ShaderList.Entries) {
        // Missing files and repeated paths are left out. The order of the list is kept and decides
        // which script wins when two define the same shader.
        if (!FileExists(path) || IndexHasFile(index, path)) continue;
        TETShader e;
        e.Source = 0;
        e.FileName = path;
        index.push_back(std::move(e));
        IndexShaderFile(ctx, IndexKind::ShaderList, static_cast<std::int32_t>(index.size() - 1));
    }
    Say(ctx, "");
    ResolveResources(ctx);
}

bool IndexShaderFile(TResourceContext& ctx, std::uint8_t kind, std::int32_t entry) {
    TETShaders* index = ctx.Indexes.IndexOf(kind);
    if (!index || entry < 0 || static_cast<std::size_t>(entry) >= index->size()) return false;
    TETShader& e = (*index)[static_cast<std::size_t>(entry)];
    const bool game = index == &ctx.Indexes.GameIndex;
    const bool map = index == &ctx.Indexes.MapIndex;
    const std::string path = IndexedFilePath(ctx, game, map, e);
    if (path.empty()) return false;
    const std::string real = ResolveExistingFile(path);
    if (real.empty()) return false;
    // The old names are dropped only once the file is known to exist, so the false returns above
    // leave the entry unchanged.
    e.ShaderNames.clear();
    std::vector<std::uint8_t> bytes;
    ReadWholeFile(real, bytes);
    e.ShaderNames = ShaderNamesOfScript(std::string(bytes.begin(), bytes.end()));
    if (game) ctx.Indexes.ShaderCount += static_cast<std::int32_t>(e.ShaderNames.size());
    return true;
}

bool FindShader(TResourceContext& ctx, const std::string& name, bool addToList, std::int32_t& flags,
                std::int32_t& fileEntry, std::int32_t& namePos) {
    // Searches without a session, by a plain scan. FindShaderIn must give the same hit, so a
    // change to the order of indexes or to the matching has to be made in both.
    fileEntry = -1;
    namePos = -1;
    std::string slashed = name;
    std::replace(slashed.begin(), slashed.end(), '\\', '/');
    const struct {
        const TETShaders* Index;
        std::int32_t Flags;
    } order[] = {{&ctx.Indexes.ShaderListIndex, rfShaderFound | rfShaderList},
                 {&ctx.Indexes.MapIndex, rfShaderFound | rfArchive},
                 {&ctx.Indexes.GameIndex, rfShaderFound | rfGame | rfArchive}};
    for (const auto& o : order) {
        const TETShaders& index = *o.Index;
        for (std::size_t e = 0; e < index.size(); ++e) {
            const std::vector<std::string>& names = index[e].ShaderNames;
            for (std::size_t n = 0; n < names.size(); ++n) {
                // Each name is tested against both spellings before the next one, so position
                // decides and not which spelling matched.
                const bool exact = names[n] == name;
                if (!exact && names[n] != slashed) continue;
                flags |= o.Flags;
                fileEntry = static_cast<std::int32_t>(e);
                namePos = static_cast<std::int32_t>(n);
                if (addToList) AddFound(ctx.Result, exact ? name : slashed);
                return true;
            }
        }
    }
    if (addToList) AddFound(ctx.Result, "");
    return false;
}

std::string ShaderFileOf(TResourceContext& ctx, std::int32_t flags, std::int32_t fileEntry, bool addToList) {
    std::string path, display;
    const TETShader* e = nullptr;
    // Exactly one branch applies. A ShaderList hit is tested first, rfArchive alone means the map,
    // and rfArchive with rfGame means the game.
    if (flags & rfShaderList) {
        if (EntryAt(ctx.Indexes.ShaderListIndex, fileEntry, e)) {
            path = e->FileName;
            display = "SHADERLIST:\\\\" + ExtractFileName(e->FileName);
        }
    } else if ((flags & rfArchive) && !(flags & rfGame)) {
        if (EntryAt(ctx.Indexes.MapIndex, fileEntry, e)) {
            path = IndexedFilePath(ctx, false, true, *e);
            display = "MAP:\\\\scripts\\" + e->FileName;
        }
    } else if ((flags & rfArchive) && (flags & rfGame)) {
        if (EntryAt(ctx.Indexes.GameIndex, fileEntry, e)) {
            path = IndexedFilePath(ctx, true, false, *e);
            // A loose script of the game is shown by its real path, an extracted one by a label,
            // because its copy in the work folder would tell the user nothing.
            display = e->Source == 0 ? path : "GAME:\\\\scripts\\" + e->FileName;
        }
    }
    // Added even when empty, so that ShaderFile gains one element per call and stays in step with
    // ShaderNameFound.
    if (addToList) ctx.Result.ShaderFile.push_back(display);
    return path;
}

bool FindTexture(TResourceContext& ctx, const std::string& name, std::int32_t& flags, std::string& path) {
    // Opens a session for this one lookup, so nothing is shared between calls; loops over many
    // names should use FindTextureIn with one session.
    TSession s(ctx);
    return FindTextureIn(s, name, flags, path);
}

void ResolveResources(TResourceContext& ctx) {
    Say(ctx, "");
    if (ctx.Database) ctx.Database->Clear();
    ctx.Result.Clear();
    const int count =
        (ctx.ModelKind != mkNone && ctx.Surfaces) ? std::max(0, ctx.Surfaces->SurfaceCount()) : 0;
    // The records are made before the early return, so there is one for each surface even when
    // nothing can be resolved.
    ctx.Result.Surfaces.resize(static_cast<std::size_t>(count));
    // An empty game index stops everything, including surfaces the map or the ShaderList could
    // have served.
    if (count == 0 || ctx.Indexes.GameIndex.empty() || !ctx.Database) return;

    // One session serves all surfaces and the texture pass, so each archive is opened and each
    // script read at most once.
    TSession session(ctx);
    Say(ctx, "Updating skins, shaders & textures...");
    for (int i = 0; i < count; ++i) {
        TSurfaceResolution& rec = ctx.Result.Surfaces[static_cast<std::size_t>(i)];
        // The name is cut to 64 characters before the quotes go, so quotes count towards the
        // limit.
        const std::string surfaceName =
            StripQuotes(LowerCaseAscii(ctx.Surfaces->SurfaceName(i).substr(0, 64)));
        std::int32_t flags = 0, entry = -1, pos = -1;
        std::string shaderName, shaderFile, lookupName;

        // A shader named after the surface, in the model's folder.
        if (!surfaceName.empty()) {
            std::string candidate;
            // For a model from an archive the candidate is its folder inside the archive plus the
            // surface name, for one from disk its model folder plus the surface name.
            if (ctx.ModelSource == msGameArchive || ctx.ModelSource == msMapArchive)
                candidate = ctx.ArchiveFolder + surfaceName;
            else if (ctx.ModelSource == msDisk)
                candidate = ctx.ModelDir + surfaceName;
            candidate = ToBackslashes(candidate);
            // The shader is then looked up under the name that matched (folder + surface name); the bare
            // surface name would find nothing and leave the surface white although a shader was found for it.
            if (ExtractFileExt(candidate).empty() &&
                FindShaderIn(session, candidate, false, flags, entry, pos)) {
                flags |= rfSurfaceNameShader;
                shaderName = ToSlashes(candidate);
            }
        }
        // No flags means that no shader was named after the surface, so the model's own shader
        // name is used.
        if (flags == 0) shaderName = LowerCaseAscii(ctx.Surfaces->ShaderName(i).substr(0, 64));
        shaderName = StripQuotes(shaderName);
        bool hasExtension = !ExtractFileExt(ToBackslashes(shaderName)).empty();

        // A skin entry overrides both names above. The flag of a surface-name match stays set, so
        // flags can describe more than the final name.
        const TSkinRec* skinRec = ctx.Skin.Find(surfaceName);
        if (skinRec) {
            flags |= rfFromSkin;
            shaderName = skinRec->ShaderName;
            hasExtension = !ExtractFileExt(ToBackslashes(shaderName)).empty();
        }

        // Scripts are searched without the extension: "textures/wall.tga" is looked up as
        // "textures/wall". The full name is kept for the picture search if no script has it.
        lookupName = hasExtension ? ChangeFileExt(shaderName, "") : shaderName;
        // Kept apart from flags because those may already hold index bits of the surface-name
        // lookup. With a map hit there and a ShaderList hit here, the merged bits would not tell
        // which index entry belongs to.
        std::int32_t hitFlags = 0;
        if (FindShaderIn(session, lookupName, true, hitFlags, entry, pos)) {
            flags |= hitFlags;
            // The file comes from the index that matched here, not from flags gathered by the surface-name
            // lookup.
            shaderFile = ShaderFileOf(ctx, hitFlags, entry, true);
            rec.ShaderSource = ShaderSourceOf(ctx, hitFlags, entry);
            if (flags & rfFromSkin) ctx.Skin.SetResolvedName(surfaceName, lookupName);
        } else {
            std::string found;
            // Reached only when no script defines the shader; a picture of that name then becomes
            // a shader object of its own.
            if (FindTextureIn(session, shaderName, flags, found, &rec.TextureSource)) {
                rec.ShaderIndex = ctx.Database->AddTexture(found, flags);
                ctx.Surfaces->SetShaderIndex(i, rec.ShaderIndex);
                if (flags & rfFromSkin) ctx.Skin.SetResolvedName(surfaceName, shaderName);
            }
            // Keeps ShaderFile at one element per surface, as ShaderFileOf does in the other
            // branch. The back() calls below depend on it.
            ctx.Result.ShaderFile.push_back("");
        }

        if (!shaderFile.empty()) {
            const std::string& real = session.ExistingFile(shaderFile);
            // If the script has gone since it was indexed, the surface keeps its initial shader
            // index, though its record still names the shader.
            if (!real.empty()) {
                rec.ShaderIndex =
                    LoadShaderCached(*ctx.Database, session.Script(real), shaderName, lookupName, flags);
                ctx.Surfaces->SetShaderIndex(i, rec.ShaderIndex);
            }
        }
        rec.Flags = flags;
        rec.ShaderNameFound = ctx.Result.ShaderNameFound.back();
        rec.ShaderFile = ctx.Result.ShaderFile.back();
    }
    Say(ctx, "");
    // Runs after the loop because the database must be complete: the pass works on references to
    // its shaders and stages.
    CreateTexturesIn(session);
    Say(ctx, "");
}

void CreateTextures(TResourceContext& ctx) {
    // Loads the pictures of the existing shader objects again with the context's current gamma and
    // rebuilds StageSources; the surfaces are not resolved anew. The new session forgets earlier
    // extractions.
    TSession s(ctx);
    CreateTexturesIn(s);
    Say(ctx, "");
}

namespace {

// Whether an entry's path names a file inside the folder it is extracted to (archives never write elsewhere).
bool StaysInside(const std::string& entryPath) {
    // Decided from the normalised text alone, without touching the disk. "a/../b.tga" becomes
    // "b.tga" and passes, while "a/../../b.tga" becomes "../b.tga" and is refused, as are empty
    // and absolute paths.
    const std::filesystem::path entry = std::filesystem::path(ToSlashes(entryPath)).lexically_normal();
    return !entry.empty() && !entry.is_absolute() && *entry.begin() != "..";
}

// Removes what an earlier extraction left where entryPath is extracted to, so that an extraction that fails
// is never taken for one that succeeded.
void RemoveEarlierExtraction(const std::string& folder, const std::string& entryPath) {
    const std::filesystem::path entry = std::filesystem::path(ToSlashes(entryPath)).lexically_normal();
    const std::string earlier = ResolveExistingFile(JoinPath(folder, entry.generic_string()));
    if (earlier.empty()) return;
    std::error_code ignored;
    std::filesystem::remove(earlier, ignored);
}

} // namespace

bool ExtractGameEntry(const TGameFileSystem& game, const std::string& tempDir, const std::string& entryPath) {
    // Must come before the removal below, which would otherwise act on a path outside the work
    // folder.
    if (!StaysInside(entryPath)) return false;
    RemoveEarlierExtraction(tempDir, entryPath);
    TGameFile file;
    // A missing entry gives false, while one that is listed but cannot be extracted throws. In
    // both cases the earlier copy is already gone.
    if (!game.Find(entryPath, file)) return false;
    std::string written, error;
    if (!game.Extract(file, tempDir, written, error)) throw EArchiveError(error);
    return FileExists(JoinPath(tempDir, ToSlashes(entryPath)));
}

bool ExtractMapEntry(const std::string& mapArchivePath, const std::string& tempDir,
                     const std::string& entryPath) {
    if (!StaysInside(entryPath)) return false;
    TPK3Archive zip;
    zip.FileName = mapArchivePath;
    zip.BaseDir = MapTempDir(tempDir);
    zip.OpenArchive();
    TPK3CloseGuard guard(zip);
    // The map's scripts are extracted along with the entry, since BuildMapIndex reads them from
    // this folder.
    zip.ExtractFiles("scripts/*.shader");
    // Done after the scripts are extracted, so that if the entry is itself a script, the final
    // check sees only what the next call writes.
    RemoveEarlierExtraction(zip.BaseDir, entryPath);
    zip.ExtractFiles(entryPath);
    return FileExists(JoinPath(zip.BaseDir, ToSlashes(entryPath)));
}

} // namespace tarvel
