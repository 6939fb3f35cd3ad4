// tarvel-cli "resolve": what the game's engine draws on each surface of a model: the shader name (a skin's
// first), where its definition was found, and each stage's picture and where that was found; and, where the
// window's own search (its order of folders and extensions) would show the surface differently, that too.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <span>

#include "cli/CliCommands.h"
#include "cli/CliGame.h"
#include "cli/Json.h"
#include "document/uModelFormats.h"
#include "io/FileExists.h"
#include "io/FileIO.h"
#include "models/uMD3.h"
#include "models/uMDC.h"
#include "models/uMDM.h"
#include "models/uMDS.h"
#include "resources/uEngineResolve.h"
#include "resources/uGameFileSystem.h"
#include "resources/uGameFolder.h"
#include "resources/uModelSurfaces.h"
#include "resources/uQ3Shaders.h"
#include "resources/uResolutionCompare.h"
#include "resources/uResourceSearch.h"

namespace tarvel {

namespace {

constexpr const char* Usage =
    "Usage: tarvel-cli resolve MODEL --game DIR [--mod NAME] [--engine et|etlegacy|q3|rtcw] [--skin FILE]\n"
    "                          [--json]\n"
    "  MODEL is a file on disk or, when there is no such file, a path in the game (\"models/x/y.md3\").\n"
    "  --engine defaults to the engine the game folder looks like, --mod to its usual mod (\"\" for none).\n"
    "  --skin FILE is a .skin file on disk or in the game.\n";

// A file read from disk or from the game.
struct TSourceFile {
    std::vector<std::uint8_t> Bytes;
    TEngineFileRef Where; // Found only for a file of the game
    std::string Label;    // as shown: the disk path, or "archive:entry" / the file in the game
};

std::string LabelOf(const TEngineFileRef& ref) {
    return ref.Archive.empty() ? ref.File : ref.Archive + " " + ref.Entry;
}

TEngineFileRef RefOf(const TGameFileSystem& fs, const TGameFile& file) {
    TEngineFileRef ref;
    ref.Found = true;
    ref.Source = fs.SourceLabel(file);
    ref.Path = file.Path;
    if (file.ArchiveIndex >= 0) {
        ref.Archive = ref.Source;
        ref.Entry = file.Path;
    } else {
        ref.File = ref.Source + "/" + file.Path;
    }
    return ref;
}

// A file on disk, else the game's copy (model: by the engine's model order). False with the reason.
bool ReadEither(const TGameFileSystem& fs, const std::string& name, bool model, std::uint64_t limit,
                TSourceFile& out, std::string& error) {
    if (FileExists(name)) {
        std::ifstream in(name, std::ios::binary);
        if (!in) {
            error = "cannot open " + name;
            return false;
        }
        in.seekg(0, std::ios::end);
        const std::streamoff size = in.tellg();
        if (size < 0 || static_cast<std::uint64_t>(size) > limit) {
            error = "too large to read: " + name;
            return false;
        }
        in.seekg(0);
        out.Bytes.resize(static_cast<std::size_t>(size));
        if (size > 0 && !in.read(reinterpret_cast<char*>(out.Bytes.data()), size)) {
            error = "cannot read " + name;
            return false;
        }
        out.Label = name;
        return true;
    }
    TGameFile file;
    if (!(model ? fs.FindModel(name, file) : fs.Find(name, file))) {
        error = "not found on disk or in the game: " + name;
        return false;
    }
    if (!fs.ReadFile(file, out.Bytes, error, limit)) return false;
    out.Where = RefOf(fs, file);
    out.Label = LabelOf(out.Where);
    return true;
}

// The surfaces as read, for the window's search (which writes the shader objects it finds into them).
class TListedSurfaces : public IModelSurfaces {
  public:
    TListedSurfaces(const std::vector<TEngineSurfaceInput>& surfaces, const std::vector<bool>& records)
        : Surfaces_(surfaces), Records_(records), Indexes_(surfaces.size(), -1) {}
    int SurfaceCount() const override { return static_cast<int>(Surfaces_.size()); }
    std::string SurfaceName(int surface) const override { return At(surface).Name; }
    bool HasShaderRecord(int surface) const override {
        return Valid(surface) && Records_[static_cast<std::size_t>(surface)];
    }
    std::string ShaderName(int surface) const override { return At(surface).Shader; }
    void SetShaderName(int, const std::string&) override {}
    std::int32_t ShaderIndex(int surface) const override {
        return HasShaderRecord(surface) ? Indexes_[static_cast<std::size_t>(surface)] : -1;
    }
    void SetShaderIndex(int surface, std::int32_t index) override {
        if (Valid(surface)) Indexes_[static_cast<std::size_t>(surface)] = index;
    }

  private:
    const std::vector<TEngineSurfaceInput>& Surfaces_;
    const std::vector<bool>& Records_;
    std::vector<std::int32_t> Indexes_;
    bool Valid(int surface) const {
        return surface >= 0 && static_cast<std::size_t>(surface) < Surfaces_.size();
    }
    const TEngineSurfaceInput& At(int surface) const {
        static const TEngineSurfaceInput none;
        return Valid(surface) ? Surfaces_[static_cast<std::size_t>(surface)] : none;
    }
};

// A work folder for the window's search (it extracts scripts and pictures), removed again.
class TWorkFolder {
  public:
    TWorkFolder() {
        std::error_code ec;
        std::string pattern = (std::filesystem::temp_directory_path(ec) / "tarvel-resolve-XXXXXX").string();
        if (ec) pattern = "/tmp/tarvel-resolve-XXXXXX";
        if (mkdtemp(pattern.data())) Path = pattern + "/";
    }
    ~TWorkFolder() {
        std::error_code ec;
        if (!Path.empty()) std::filesystem::remove_all(Path, ec);
    }
    TWorkFolder(const TWorkFolder&) = delete;
    TWorkFolder& operator=(const TWorkFolder&) = delete;
    std::string Path;
};

// What the window would show for the same model, skin and mounted game, compared with the engine's answers:
// one per surface, empty when the window's search could not run (said in warnings).
std::vector<TSurfaceComparison>
CompareWithWindow(const std::string& gameDir, const std::shared_ptr<const TGameFileSystem>& game,
                  const TSourceFile& model, TModelKind kind, const std::vector<TEngineSurfaceInput>& surfaces,
                  const std::vector<bool>& records, const std::string* skinText,
                  const std::vector<TEngineSurface>& answers, std::vector<std::string>& warnings) {
    const TWorkFolder work;
    if (work.Path.empty()) {
        warnings.push_back("cannot create a work folder: the window's answer is left out");
        return {};
    }
    TListedSurfaces listed(surfaces, records);
    TShaders database;
    TResourceContext ctx;
    ctx.TempDir = work.Path;
    ctx.Database = &database;
    ctx.Surfaces = &listed;
    ctx.ModelKind = kind;
    if (model.Where.Found) {
        ctx.ModelSource = msGameArchive;
        ctx.ArchiveFolder = ExtractFilePath(model.Where.Path);
    } else {
        ctx.ModelSource = msDisk;
        std::error_code ec;
        const std::string absolute = std::filesystem::absolute(model.Label, ec).string();
        ctx.ModelDir = ExtractFilePath(ec ? model.Label : absolute);
        ctx.ModelFileFolder = ctx.ModelDir;
    }
    // The game mounted once serves both answers.
    ctx.GameDir = WithTrailingSeparator(gameDir);
    ctx.Game = game;
    if (skinText) ctx.Skin.LoadFromText(*skinText);
    try {
        std::filesystem::create_directories(work.Path + "tmpmap");
        BuildGameIndex(ctx); // indexes the game's scripts and resolves
    } catch (const std::exception& e) {
        warnings.push_back(std::string("the window's search failed: ") + e.what());
        return {};
    }
    return CompareWithEngine(ctx, answers);
}

const TSurfaceComparison* ComparisonOf(const std::vector<TSurfaceComparison>& window, std::size_t surface) {
    return surface < window.size() ? &window[surface] : nullptr;
}

void PrintText(const std::string& model, const TEngineProfile& profile, const std::string& mod,
               const std::vector<TEngineSurface>& surfaces, const std::vector<TSurfaceComparison>& window) {
    std::cout << "model: " << model << '\n'
              << "engine: " << profile.Key << " (" << profile.DisplayName
              << "), mod: " << (mod.empty() ? "none" : mod) << '\n';
    for (std::size_t i = 0; i < surfaces.size(); ++i) {
        const TEngineSurface& s = surfaces[i];
        std::cout << "surface \"" << s.Name << "\": shader \"" << s.Shader << '"'
                  << (s.FromSkin ? " (from the skin)" : "") << '\n';
        if (s.HasDefinition)
            std::cout << "  definition: " << s.Definition.Source << ' ' << s.Definition.Path << '\n';
        else
            std::cout << "  definition: none\n";
        for (const TEngineStage& st : s.Stages) {
            std::cout << "  " << st.Keyword << ' ' << st.Texture << ": ";
            if (st.Builtin)
                std::cout << "engine picture";
            else if (st.Keyword == "videoMap")
                std::cout << "film, no picture";
            else if (st.Found.Found)
                std::cout << LabelOf(st.Found);
            else
                std::cout << "not found";
            std::cout << '\n';
        }
        if (s.DefaultShader) std::cout << "  the engine draws its default shader: " << s.Note << '\n';
        if (const TSurfaceComparison* c = ComparisonOf(window, i); c && c->Differs) {
            std::cout << "  the window shows it differently: " << c->Window << '\n'
                      << "  the engine:                      " << c->Engine << '\n';
        }
    }
}

void WriteJson(const std::string& model, const TSourceFile& file, const TEngineProfile& profile,
               const std::string& mod, const std::vector<TEngineSurface>& surfaces,
               const std::vector<TSurfaceComparison>& window, const std::vector<std::string>& warnings) {
    TJsonWriter j(std::cout);
    j.BeginObject();
    j.Value("model", model);
    j.Value("modelFile", file.Label);
    j.Value("engine", profile.Key);
    j.Value("mod", mod);
    j.BeginArray("surfaces");
    for (std::size_t i = 0; i < surfaces.size(); ++i) {
        const TEngineSurface& s = surfaces[i];
        j.BeginObject();
        j.Value("name", s.Name);
        j.Value("shader", s.Shader);
        j.Value("fromSkin", s.FromSkin);
        if (s.HasDefinition) {
            j.BeginObject("definition");
            j.Value("archive", s.Definition.Source);
            j.Value("file", s.Definition.Path);
            j.EndObject();
        } else {
            j.Null("definition");
        }
        j.BeginArray("stages");
        for (const TEngineStage& st : s.Stages) {
            j.BeginObject();
            j.Value("keyword", st.Keyword);
            j.Value("texture", st.Texture);
            j.Value("builtin", st.Builtin);
            if (st.Found.Found) {
                j.BeginObject("found");
                if (!st.Found.Archive.empty()) {
                    j.Value("archive", st.Found.Archive);
                    j.Value("entry", st.Found.Entry);
                } else {
                    j.Value("file", st.Found.File);
                }
                j.EndObject();
            } else {
                j.Null("found");
            }
            j.EndObject();
        }
        j.EndArray();
        j.Value("defaultShader", s.DefaultShader);
        j.Value("note", s.Note);
        if (const TSurfaceComparison* c = ComparisonOf(window, i)) {
            j.BeginObject("window");
            j.Value("differs", c->Differs);
            j.Value("shows", c->Window);
            j.Value("engine", c->Engine);
            j.EndObject();
        } else {
            j.Null("window");
        }
        j.EndObject();
    }
    j.EndArray();
    j.BeginArray("warnings");
    for (const std::string& w : warnings)
        j.Value(nullptr, w);
    j.EndArray();
    j.EndObject();
    j.Finish();
}

int RunResolve(const std::vector<std::string>& args) {
    std::vector<std::string> files;
    std::string gameDir, engine, skinFile, mod;
    bool modGiven = false, json = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "--game" && i + 1 < args.size()) {
            gameDir = args[++i];
        } else if (a == "--mod" && i + 1 < args.size()) {
            mod = args[++i];
            modGiven = true;
        } else if (a == "--engine" && i + 1 < args.size()) {
            engine = args[++i];
        } else if (a == "--skin" && i + 1 < args.size()) {
            skinFile = args[++i];
        } else if (a == "--json") {
            json = true;
        } else if (a.size() > 1 && a[0] == '-') {
            std::cerr << Usage;
            return 2;
        } else {
            files.push_back(a);
        }
    }
    if (files.size() != 1 || gameDir.empty()) {
        std::cerr << Usage;
        return 2;
    }
    const TEngineProfile* profile = nullptr;
    if (!EngineOption(engine, profile)) return 2;
    std::string error;
    if (!ResolveGameOptions(gameDir, profile, modGiven, mod, error)) {
        std::cerr << "tarvel-cli: " << error << '\n';
        return 1;
    }

    const auto game = std::make_shared<TGameFileSystem>();
    const TGameFileSystem& fs = *game;
    std::vector<std::string> warnings;
    if (!game->Mount(gameDir, *profile, mod, warnings)) {
        std::cerr << "tarvel-cli: " << (warnings.empty() ? "the game cannot be read" : warnings.back())
                  << '\n';
        return 1;
    }
    for (const std::string& w : warnings)
        std::cerr << "tarvel-cli: warning: " << w << '\n';

    TSourceFile model;
    std::vector<TEngineSurfaceInput> surfaces;
    std::vector<bool> shaderRecords;
    TModelKind kind = mkNone;
    if (!ReadEither(fs, files[0], true, TGameFileSystem::DefaultReadLimit, model, error)) {
        std::cerr << "tarvel-cli: " << files[0] << ": " << error << '\n';
        return 1;
    }
    if (!ReadEngineSurfaces(model.Bytes, surfaces, shaderRecords, kind, error)) {
        std::cerr << "tarvel-cli: " << model.Label << ": " << error << '\n';
        return 1;
    }

    const TEngineResolver resolver(fs);
    for (const std::string& w : resolver.Warnings()) {
        std::cerr << "tarvel-cli: warning: " << w << '\n';
        warnings.push_back(w);
    }
    std::vector<TEngineSkinLine> skin;
    std::string skinString;
    if (!skinFile.empty()) {
        TSourceFile skinText;
        if (!ReadEither(fs, skinFile, false, TEngineResolver::MaxSkinBytes, skinText, error)) {
            std::cerr << "tarvel-cli: skin " << skinFile << ": " << error << '\n';
            return 1;
        }
        skinString.assign(skinText.Bytes.begin(), skinText.Bytes.end());
        std::vector<std::string> skinWarnings;
        skin = resolver.ParseSkin(skinString, skinWarnings);
        for (const std::string& w : skinWarnings) {
            std::cerr << "tarvel-cli: warning: " << w << '\n';
            warnings.push_back(w);
        }
    }
    if (surfaces.size() > TEngineResolver::MaxSurfaces) {
        warnings.push_back("surfaces beyond " + std::to_string(TEngineResolver::MaxSurfaces) + " left out");
        std::cerr << "tarvel-cli: warning: " << warnings.back() << '\n';
    }
    const std::vector<TEngineSurface> answer = resolver.Resolve(surfaces, !skinFile.empty(), skin);
    const std::size_t warned = warnings.size();
    const std::vector<TSurfaceComparison> window =
        CompareWithWindow(gameDir, game, model, kind, surfaces, shaderRecords,
                          skinFile.empty() ? nullptr : &skinString, answer, warnings);
    for (std::size_t w = warned; w < warnings.size(); ++w)
        std::cerr << "tarvel-cli: warning: " << warnings[w] << '\n';
    if (json)
        WriteJson(files[0], model, *profile, mod, answer, window, warnings);
    else
        PrintText(model.Label, *profile, mod, answer, window);
    return 0;
}

const bool registered = RegisterCliCommand(
    {"resolve",
     "resolve MODEL --game DIR   the engine's shaders and pictures per surface (--mod NAME, "
     "--engine et|etlegacy|q3|rtcw, --skin FILE, --json)",
     RunResolve});

} // namespace

} // namespace tarvel
