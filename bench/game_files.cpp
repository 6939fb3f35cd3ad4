// The game file system over a game of real size: three base archives of about 300 MB and 20,000 entries
// together (400 of them shader scripts), and a mod. Measures mounting (every archive's directory read into
// the index), finding and reading one model, a picture lookup by the engine's extension order, a folder
// listing, and the memory the index takes, reading with the archive kept open and opened anew; and the
// window's reading of the same game: mounting it and indexing the scripts of all its sources.
//
// The game is written once below the system's temporary folder (tarvel-bench-game-v1) and reused by later
// runs; its entries are stored uncompressed from one block of random bytes, so the generator is quick and the
// archives are as large as real ones.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <vector>
#include <malloc.h>
#include <zip.h>

#include "resources/uGameFileSystem.h"
#include "resources/uResourceSearch.h"

using namespace tarvel;

namespace fs = std::filesystem;

namespace {

constexpr int kArchives = 3;
constexpr int kEntries = 20000;
constexpr int kShaderFiles = 400;
constexpr int kModEntries = 300;
constexpr std::size_t kBlock = 4u << 20;
const char* kModelPath = "models/mapobjects/set7/object77.md3";

// One entry of the generated game: its name and size (its bytes are a slice of the random block).
struct TGenEntry {
    std::string Name;
    std::size_t Size;
};

// Entry i of the base game: every 50th a shader script, every third a model, the rest textures. Pictures make
// up most of the bytes, as in a real game.
TGenEntry BaseEntry(int i) {
    if (i % 50 == 0) return {"scripts/set" + std::to_string(i / 50) + ".shader", 4000};
    if (i % 3 == 0)
        return {"models/mapobjects/set" + std::to_string(i % 97) + "/object" + std::to_string(i) + ".md3",
                6000};
    return {"textures/set" + std::to_string(i % 113) + "/picture" + std::to_string(i) + ".tga",
            static_cast<std::size_t>(14000 + (i % 7) * 2000)};
}

bool WriteArchive(const std::string& path, const std::vector<TGenEntry>& entries,
                  const std::vector<char>& block) {
    int err = 0;
    zip_t* z = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &err);
    if (!z) return false;
    std::size_t offset = 0;
    for (const TGenEntry& e : entries) {
        offset = (offset + 7919) % (block.size() - e.Size);
        zip_source_t* src = zip_source_buffer(z, block.data() + offset, e.Size, 0);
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

// The game folder, written when missing (a finished game leaves a "complete" file).
std::string BenchGame() {
    const fs::path root = fs::temp_directory_path() / "tarvel-bench-game-v1";
    const std::string game = root.string();
    if (fs::exists(root / "complete")) return game;
    fs::remove_all(root);
    fs::create_directories(root / "etmain");
    fs::create_directories(root / "mymod");

    std::vector<char> block(kBlock);
    std::mt19937_64 rng(20261218);
    for (std::size_t i = 0; i + 8 <= block.size(); i += 8) {
        const std::uint64_t v = rng();
        for (int k = 0; k < 8; ++k)
            block[i + static_cast<std::size_t>(k)] = static_cast<char>((v >> (8 * k)) & 0xFF);
    }
    // pak0 holds half the entries, pak1 and pak2 a quarter each; pak1 and pak2 also override 500 of pak0's
    // names each, among them the measured model.
    std::vector<std::vector<TGenEntry>> paks(kArchives);
    for (int i = 0; i < kEntries; ++i)
        paks[static_cast<std::size_t>(i < kEntries / 2 ? 0 : (i < kEntries * 3 / 4 ? 1 : 2))].push_back(
            BaseEntry(i));
    for (int k = 1; k < kArchives; ++k)
        for (int i = 0; i < 500; ++i)
            paks[static_cast<std::size_t>(k)].push_back(BaseEntry(i * 7 + k));
    paks[2].push_back({kModelPath, 250000});
    paks[1].push_back({kModelPath, 240000});
    for (int k = 0; k < kArchives; ++k)
        if (!WriteArchive((root / "etmain" / ("pak" + std::to_string(k) + ".pk3")).string(),
                          paks[static_cast<std::size_t>(k)], block))
            return {};
    std::vector<TGenEntry> mod;
    for (int i = 0; i < kModEntries; ++i)
        mod.push_back(BaseEntry(i * 13 + 1));
    if (!WriteArchive((root / "mymod" / "mymod_v1.pk3").string(), mod, block)) return {};
    std::ofstream(root / "complete") << "done\n";
    return game;
}

std::size_t ShaderEntryCount(const TGameFileSystem& gfs) {
    return gfs.ShaderScripts().size();
}

// The bytes the heap has handed out and not taken back (glibc).
double HeapInUse() {
    return static_cast<double>(mallinfo2().uordblks);
}

long OpenFiles() {
    long n = 0;
    std::error_code ec;
    for (fs::directory_iterator it("/proc/self/fd", ec), end; !ec && it != end; it.increment(ec))
        ++n;
    return n;
}

const TEngineProfile& Profile() {
    return EngineProfile(TEngineProfileId::ET);
}

void BM_MountGame(benchmark::State& state) {
    const std::string game = BenchGame();
    if (game.empty()) {
        state.SkipWithError("cannot write the benchmark game");
        return;
    }
    std::vector<std::string> warnings;
    // The memory of one index and the files left open, measured once outside the timing.
    const long filesBefore = OpenFiles();
    const double before = HeapInUse();
    auto probe = std::make_unique<TGameFileSystem>();
    probe->Mount(game, Profile(), "mymod", warnings);
    state.counters["index_KiB"] = (HeapInUse() - before) / 1024.0;
    state.counters["open_files_after"] = static_cast<double>(OpenFiles() - filesBefore);
    state.counters["files"] = static_cast<double>(probe->FileCount());
    state.counters["paths"] = static_cast<double>(probe->PathCount());
    state.counters["shader_files"] = static_cast<double>(ShaderEntryCount(*probe));
    std::uint64_t bytes = 0;
    for (const TGameSource& s : probe->Sources())
        if (s.Kind == TGameSourceKind::Archive) bytes += fs::file_size(s.Path);
    state.counters["archive_MB"] = static_cast<double>(bytes) / 1e6;
    probe.reset();

    for (auto _ : state) {
        TGameFileSystem gfs;
        warnings.clear();
        const bool ok = gfs.Mount(game, Profile(), "mymod", warnings);
        benchmark::DoNotOptimize(ok);
        if (!ok || !warnings.empty()) state.SkipWithError("the benchmark game did not mount cleanly");
    }
}
BENCHMARK(BM_MountGame)->Unit(benchmark::kMillisecond);

// What the window does with a game folder before resolving: mount it and index every source's scripts (each
// script name's copy the game uses written into the work folder once).
void BM_WindowIndexGame(benchmark::State& state) {
    const std::string game = BenchGame();
    const std::string work = (fs::temp_directory_path() / "tarvel-bench-window-work/").string();
    std::error_code ec;
    fs::create_directories(work + "tmpmap", ec);
    if (game.empty() || ec) {
        state.SkipWithError("cannot write the benchmark game");
        return;
    }
    std::size_t files = 0;
    for (auto _ : state) {
        TResourceContext ctx;
        ctx.TempDir = work;
        ctx.GameEngine = &Profile();
        ctx.GameModGuessed = false;
        ctx.GameMod = "mymod";
        const bool ok = IndexGameFolder(ctx, game);
        files = ctx.Indexes.GameIndex.size();
        if (!ok || !ctx.GameWarnings.empty())
            state.SkipWithError("the window did not read the benchmark game");
    }
    state.counters["indexed_scripts"] = static_cast<double>(files);
    fs::remove_all(work, ec);
}
BENCHMARK(BM_WindowIndexGame)->Unit(benchmark::kMillisecond);

struct TMounted {
    TGameFileSystem Gfs;
    bool Ok = false;
    TMounted() {
        std::vector<std::string> warnings;
        const std::string game = BenchGame();
        Ok = !game.empty() && Gfs.Mount(game, Profile(), "mymod", warnings);
    }
};

TMounted& Mounted() {
    static TMounted m;
    return m;
}

// The mounted game, or null when it could not be mounted (the benchmark then says so and is skipped).
TMounted* MountedOrSkip(benchmark::State& state) {
    TMounted& m = Mounted();
    if (m.Ok) return &m;
    state.SkipWithError("cannot mount the benchmark game");
    return nullptr;
}

// Finds the model and reads its bytes, each time; with closeFirst no archive is kept open between reads.
void FindAndReadModel(benchmark::State& state, bool closeFirst) {
    TMounted* m = MountedOrSkip(state);
    if (!m) return;
    std::vector<std::uint8_t> bytes;
    std::string error;
    for (auto _ : state) {
        if (closeFirst) m->Gfs.CloseArchives();
        TGameFile file;
        const bool ok = m->Gfs.FindModel(kModelPath, file) && m->Gfs.ReadFile(file, bytes, error);
        if (!ok || bytes.size() != 250000) state.SkipWithError("the model was not read from pak2");
        benchmark::DoNotOptimize(bytes.data());
    }
}

void BM_FindAndReadModel(benchmark::State& state) {
    FindAndReadModel(state, false);
}
BENCHMARK(BM_FindAndReadModel)->Unit(benchmark::kMillisecond);

// The same with no archive kept open: each read opens pak2 and reads its directory first.
void BM_FindAndReadModel_Cold(benchmark::State& state) {
    FindAndReadModel(state, true);
}
BENCHMARK(BM_FindAndReadModel_Cold)->Unit(benchmark::kMillisecond);

void BM_FindImage(benchmark::State& state) {
    TMounted* m = MountedOrSkip(state);
    if (!m) return;
    // Pictures asked for by their .tga names, one after another through the first half of the game.
    int i = 1;
    for (auto _ : state) {
        TGameFile file;
        const std::string name = BaseEntry(i).Name;
        benchmark::DoNotOptimize(m->Gfs.FindImage(name, file));
        i = (i % 9000) + 1;
        if (i % 3 == 0 || i % 50 == 0) ++i;
    }
}
BENCHMARK(BM_FindImage)->Unit(benchmark::kMicrosecond);

void BM_ListFolder(benchmark::State& state) {
    TMounted* m = MountedOrSkip(state);
    if (!m) return;
    std::size_t n = 0;
    for (auto _ : state) {
        n = m->Gfs.List("textures/set5").size();
        benchmark::DoNotOptimize(n);
    }
    state.counters["entries"] = static_cast<double>(n);
}
BENCHMARK(BM_ListFolder)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
