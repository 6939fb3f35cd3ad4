// The model check over a mod archive of real size: 5,000 MD3 models in about 300 MB, checked with a game
// (--game) of 200 shader scripts and 4,000 pictures, every model's shader looked up and its pictures read
// by the engine's rules, as `tarvel-cli check mod.pk3 --game DIR` does. Reports the files checked, the
// findings and the heap in use after the run (the check keeps one file at a time).
//
// The game and the archive are written once below the system's temporary folder (tarvel-bench-check-v1) and
// reused by later runs; entries are stored uncompressed so the generator is quick.
#include <benchmark/benchmark.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>
#include <malloc.h>
#include <zip.h>

#include "check/uCheckFiles.h"
#include "models/uMD3.h"
#include "resources/uEngineProfiles.h"

using namespace tarvel;

namespace fs = std::filesystem;

namespace {

constexpr int kModels = 5000;
constexpr int kScripts = 200;
constexpr int kShadersPerScript = 20;
constexpr int kPictures = kScripts * kShadersPerScript;

struct TGenEntry {
    std::string Name;
    std::string Data;
};

bool WriteArchive(const std::string& path, const std::vector<TGenEntry>& entries) {
    int err = 0;
    zip_t* z = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &err);
    if (!z) return false;
    for (const TGenEntry& e : entries) {
        zip_source_t* src = zip_source_buffer(z, e.Data.data(), e.Data.size(), 0);
        const zip_int64_t idx = src ? zip_file_add(z, e.Name.c_str(), src, ZIP_FL_ENC_UTF_8) : -1;
        if (idx < 0) {
            if (src) zip_source_free(src);
            zip_discard(z);
            return false;
        }
        zip_set_file_compression(z, static_cast<zip_uint64_t>(idx), ZIP_CM_STORE, 0);
    }
    if (zip_close(z) != 0) {
        zip_discard(z);
        return false;
    }
    return true;
}

// A model of about 60 KB: one surface of 700 vertices over 10 frames, its shader one of the game's.
std::string Model(int i) {
    TMD3 m;
    THeader& h = m.Header;
    std::memcpy(h.Ident, "IDP3", 4);
    h.Version = 15;
    NameToArray("models/mod/object" + std::to_string(i) + ".md3", h.Name);
    h.NumFrames = 10;
    h.Frames.resize(10);
    for (TMD3Frame& f : h.Frames) {
        f.BoundsMin = TVector{-8, -8, -8};
        f.BoundsMax = TVector{8, 8, 8};
        f.Radius = 14;
    }
    h.NumSurfaces = 1;
    h.Surfaces.resize(1);
    TSurface& s = h.Surfaces[0];
    NameToArray("body", s.Name);
    s.NumFrames = 10;
    s.NumShaders = 1;
    s.Shaders.resize(1);
    const int shader = i % kPictures;
    NameToArray("models/set" + std::to_string(shader / kShadersPerScript) + "/shader" +
                    std::to_string(shader),
                s.Shaders[0].Name);
    s.NumVerts = 700;
    s.NumTriangles = 600;
    s.Triangles.resize(600);
    for (int t = 0; t < 600; ++t)
        s.Triangles[static_cast<std::size_t>(t)] = TMD3Triangle{{t, t + 1, t + 2}};
    s.TexCoords.assign(700, TMD3TexCoord{0, 0});
    s.Vertices.resize(7000);
    for (std::size_t v = 0; v < s.Vertices.size(); ++v)
        s.Vertices[v] =
            TMD3Vertex{static_cast<std::int16_t>(v % 500), 0, static_cast<std::int16_t>(v % 300), 0};
    const std::vector<std::uint8_t> bytes = m.SaveToMemory();
    return {bytes.begin(), bytes.end()};
}

// A 4 x 4 true-colour TGA.
std::string Picture() {
    std::string tga(18 + 4 * 4 * 4, '\x40');
    for (int k = 0; k < 18; ++k)
        tga[static_cast<std::size_t>(k)] = 0;
    tga[2] = 2;
    tga[12] = 4;
    tga[14] = 4;
    tga[16] = 32;
    return tga;
}

// The game folder and the mod archive, written when missing (a finished set leaves a "complete" file).
std::string BenchSet() {
    const fs::path root = fs::temp_directory_path() / "tarvel-bench-check-v1";
    if (fs::exists(root / "complete")) return root.string();
    fs::remove_all(root);
    fs::create_directories(root / "et" / "etmain");
    std::vector<TGenEntry> base;
    const std::string picture = Picture();
    for (int k = 0; k < kScripts; ++k) {
        std::string text;
        for (int j = 0; j < kShadersPerScript; ++j) {
            const int n = k * kShadersPerScript + j;
            text += "models/set" + std::to_string(k) + "/shader" + std::to_string(n) +
                    "\n{\n\t{\n\t\tmap textures/set" + std::to_string(k) + "/picture" + std::to_string(n) +
                    ".tga\n\t\trgbGen identity\n\t}\n}\n";
            base.push_back(
                {"textures/set" + std::to_string(k) + "/picture" + std::to_string(n) + ".tga", picture});
        }
        base.push_back({"scripts/set" + std::to_string(k) + ".shader", text});
    }
    if (!WriteArchive((root / "et" / "etmain" / "pak0.pk3").string(), base)) return {};
    std::vector<TGenEntry> mod;
    mod.reserve(kModels);
    for (int i = 0; i < kModels; ++i)
        mod.push_back({"models/mod/object" + std::to_string(i) + ".md3", Model(i)});
    if (!WriteArchive((root / "mod.pk3").string(), mod)) return {};
    std::ofstream(root / "complete") << "done\n";
    return root.string();
}

void BM_CheckArchiveWithGame(benchmark::State& state) {
    const std::string set = BenchSet();
    if (set.empty()) {
        state.SkipWithError("could not write the archives");
        return;
    }
    TCheckRun run;
    run.Profile = &EngineProfile(TEngineProfileId::ET);
    run.GameDir = set + "/et";
    TCheckReport report;
    for (auto _ : state) {
        report = TCheckReport();
        CheckPaths({set + "/mod.pk3"}, run, report);
        benchmark::DoNotOptimize(report.Findings.size());
    }
    state.counters["files"] = static_cast<double>(report.FilesChecked);
    state.counters["findings"] = static_cast<double>(report.Findings.size());
    state.counters["archive_MB"] = static_cast<double>(fs::file_size(set + "/mod.pk3")) / (1 << 20);
    state.counters["heap_after_MB"] = static_cast<double>(mallinfo2().uordblks) / (1 << 20);
}
BENCHMARK(BM_CheckArchiveWithGame)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);

} // namespace

BENCHMARK_MAIN();
