// Resource search: building the game's shader-file index and resolving a model of many surfaces, against the
// demo game folder and against a synthetic game of 200 shader files (100 loose, 100 in pak0.pk3).
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>
#include <zip.h>

#include "models/uMD3.h"
#include "resources/TextureLoader.h"
#include "resources/uModelSurfaces.h"
#include "resources/uQ3Shaders.h"
#include "resources/uResourceSearch.h"

using namespace tarvel;

namespace fs = std::filesystem;

namespace {

// Counts requests instead of creating GL textures.
class TNullTextures : public ITextureLoader {
  public:
    bool FindImageFile(std::string&) override { return true; }
    bool ImageSize(const std::string&, std::string& ext, std::int32_t& w, std::int32_t& h) override {
        ext = ".tga";
        w = h = 64;
        return true;
    }
    std::uint32_t LoadTextureWithGamma(const std::string&, float) override { return 1; }
    bool TextureHasAlpha(std::uint32_t) override { return false; }
    void DeleteTexture(std::uint32_t) override {}
};

struct TFolder {
    fs::path Path;
    TFolder() {
        std::random_device rd;
        Path = fs::temp_directory_path() / ("tarvel-bench-" + std::to_string(rd()));
        fs::create_directories(Path);
    }
    ~TFolder() {
        std::error_code ec;
        fs::remove_all(Path, ec);
    }
    std::string Dir(const std::string& rel) const {
        fs::create_directories(Path / rel);
        return (Path / rel).string() + "/";
    }
};

std::string DemoGame() {
#ifdef TARVEL_DEMO_GAME_DIR
    return TARVEL_DEMO_GAME_DIR;
#else
    return {};
#endif
}

constexpr int kFiles = 200;
constexpr int kShadersPerFile = 20;

std::string ShaderName(int file, int shader) {
    return "models/synth/f" + std::to_string(file) + "/s" + std::to_string(shader);
}

std::string ScriptText(int file) {
    std::string s = "// synthetic script " + std::to_string(file) + "\n";
    for (int k = 0; k < kShadersPerFile; ++k) {
        s += ShaderName(file, k) +
             "\n{\n\tcull none\n\tsurfaceparm nomarks\n\t{\n\t\tmap $lightmap\n\t\trgbGen identity\n\t}\n";
        s += "\t{\n\t\tmap textures/synth/t" + std::to_string(k % 10) +
             ".tga\n\t\tblendFunc GL_DST_COLOR GL_ZERO\n\t\trgbGen identity\n\t}\n}\n\n";
    }
    return s;
}

// A game folder: half the scripts loose in etmain/scripts, half (and ten textures) in etmain/pak0.pk3.
std::string MakeSyntheticGame(const TFolder& root) {
    const std::string game = root.Dir("game");
    const std::string scripts = root.Dir("game/etmain/scripts");
    std::vector<std::string> texts;
    std::vector<std::string> names;
    for (int f = 0; f < kFiles; ++f) {
        if (f % 2 == 0) {
            std::ofstream(scripts + "synth" + std::to_string(f) + ".shader") << ScriptText(f);
        } else {
            names.push_back("scripts/synth" + std::to_string(f) + ".shader");
            texts.push_back(ScriptText(f));
        }
    }
    for (int t = 0; t < 10; ++t) {
        names.push_back("textures/synth/t" + std::to_string(t) + ".tga");
        texts.push_back(std::string(1024, static_cast<char>(t)));
    }
    int err = 0;
    zip_t* z = zip_open((game + "etmain/pak0.pk3").c_str(), ZIP_CREATE | ZIP_TRUNCATE, &err);
    for (std::size_t i = 0; i < names.size(); ++i)
        zip_file_add(z, names[i].c_str(), zip_source_buffer(z, texts[i].data(), texts[i].size(), 0), 0);
    zip_close(z);
    return game;
}

// A model whose surfaces name the given shaders, in turn.
void MakeModel(TMD3& md3, const std::vector<std::string>& shaders, int surfaces) {
    md3.Clear();
    md3.Header.NumSurfaces = surfaces;
    md3.Header.Surfaces.resize(static_cast<std::size_t>(surfaces));
    for (int i = 0; i < surfaces; ++i) {
        TSurface& s = md3.Header.Surfaces[static_cast<std::size_t>(i)];
        NameToArray("surface" + std::to_string(i), s.Name);
        s.NumShaders = 1;
        s.Shaders.resize(1);
        NameToArray(shaders[static_cast<std::size_t>(i) % shaders.size()], s.Shaders[0].Name);
    }
}

struct TSetup {
    TFolder Root;
    TResourceContext Ctx;
    TShaders Db;
    TNullTextures Tex;
    TMD3 Model;
    TMD3Surfaces Surfaces{Model};

    explicit TSetup(const std::string& game) {
        Ctx.TempDir = Root.Dir("tmp");
        Root.Dir("tmp/tmpmap");
        Ctx.Database = &Db;
        Ctx.Textures = &Tex;
        Ctx.Surfaces = &Surfaces;
        SetGameFolder(Ctx, game);
    }
};

void BM_BuildGameIndex_Demo(benchmark::State& state) {
    if (DemoGame().empty()) {
        state.SkipWithError("demo game folder not built");
        return;
    }
    TSetup s(DemoGame());
    for (auto _ : state) {
        s.Ctx.Indexes.ClearGameIndex();
        BuildGameIndex(s.Ctx);
        benchmark::DoNotOptimize(s.Ctx.Indexes.ShaderCount);
    }
    state.counters["files"] = s.Ctx.Indexes.ShaderFileCount;
    state.counters["shaders"] = s.Ctx.Indexes.ShaderCount;
}
BENCHMARK(BM_BuildGameIndex_Demo)->Unit(benchmark::kMillisecond);

void BM_BuildGameIndex_Synthetic200(benchmark::State& state) {
    TFolder root;
    const std::string game = MakeSyntheticGame(root);
    TSetup s(game);
    for (auto _ : state) {
        s.Ctx.Indexes.ClearGameIndex();
        BuildGameIndex(s.Ctx);
        benchmark::DoNotOptimize(s.Ctx.Indexes.ShaderCount);
    }
    state.counters["files"] = s.Ctx.Indexes.ShaderFileCount;
    state.counters["shaders"] = s.Ctx.Indexes.ShaderCount;
}
BENCHMARK(BM_BuildGameIndex_Synthetic200)->Unit(benchmark::kMillisecond);

// The demo's weapon and effect names: textures (some only under another extension) and shaders.
void BM_ResolveResources_Demo(benchmark::State& state) {
    if (DemoGame().empty()) {
        state.SkipWithError("demo game folder not built");
        return;
    }
    TSetup s(DemoGame());
    MakeModel(s.Model,
              {"models/weapons2/mp34/mp34stock.tga", "models/weapons2/mp34/mp34.tga",
               "models\\weapons2\\bazooka\\bazookatube.tga", "models/fx/portal/bluering",
               "models/generic/sphericalcone64", "models/nothing/here.tga"},
              static_cast<int>(state.range(0)));
    s.Ctx.ModelKind = mkMD3;
    s.Ctx.ModelSource = msGameArchive;
    s.Ctx.ArchiveFolder = "models/weapons2/mp34/";
    for (auto _ : state) {
        ResolveResources(s.Ctx);
        benchmark::DoNotOptimize(s.Db.Shaders.size());
    }
    state.counters["surfaces"] = static_cast<double>(state.range(0));
}
BENCHMARK(BM_ResolveResources_Demo)->Arg(64)->Arg(256)->Unit(benchmark::kMillisecond);

// Surfaces naming shaders spread over the 200 files, many surfaces per file.
void BM_ResolveResources_Synthetic200(benchmark::State& state) {
    TFolder root;
    const std::string game = MakeSyntheticGame(root);
    TSetup s(game);
    std::vector<std::string> shaders;
    for (int f = 0; f < kFiles; f += 10)
        for (int k = 0; k < kShadersPerFile; k += 4)
            shaders.push_back(ShaderName(f, k));
    MakeModel(s.Model, shaders, static_cast<int>(state.range(0)));
    s.Ctx.ModelKind = mkMD3;
    s.Ctx.ModelSource = msGameArchive;
    for (auto _ : state) {
        ResolveResources(s.Ctx);
        benchmark::DoNotOptimize(s.Db.Shaders.size());
    }
    state.counters["surfaces"] = static_cast<double>(state.range(0));
}
BENCHMARK(BM_ResolveResources_Synthetic200)->Arg(100)->Arg(500)->Unit(benchmark::kMillisecond);

// For comparison: the shader objects of the same model read by loading each surface's file anew (what a
// resolution without the per-resolution cache of shader files would do).
void BM_LoadShaderPerSurface_Synthetic200(benchmark::State& state) {
    TFolder root;
    const std::string game = MakeSyntheticGame(root);
    TShaders db;
    std::vector<std::pair<std::string, std::string>> requests;
    for (int i = 0; i < state.range(0); ++i) {
        const int f = (i % 20) * 10; // even: a loose file
        const std::string file = game + "etmain/scripts/synth" + std::to_string(f) + ".shader";
        requests.emplace_back(file, ShaderName(f, ((i / 20) % 5) * 4));
    }
    for (auto _ : state) {
        db.Clear();
        for (const auto& r : requests)
            db.LoadShader(r.first, r.second, r.second, 0x43);
        benchmark::DoNotOptimize(db.Shaders.size());
    }
    state.counters["surfaces"] = static_cast<double>(state.range(0));
}
BENCHMARK(BM_LoadShaderPerSurface_Synthetic200)->Arg(100)->Arg(500)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
