// Reading and converting skeletal files, each next to a plain read of the same file (the bytes from the page
// cache into memory): an MDS read and converted to MDM + MDX, and an MDX animation read. Bytes processed are
// the file's bytes. The real files need TARVEL_EXTRA_FIXTURES (a real RTCW body.mds: 4,275 frames, 70 bones);
// the animation read is measured on the MDX converted from it and on a synthetic one of 4,887 frames and 53
// bones.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

#include "io/FileIO.h"
#include "models/uMDS.h"

using namespace tarvel;

namespace {

std::string RealMDS() {
    const char* dir = std::getenv("TARVEL_EXTRA_FIXTURES");
    if (!dir || !*dir) return {};
    const std::string path = std::string(dir) + "/mds/rtcw_multi/body.mds";
    return std::filesystem::exists(path) ? path : std::string();
}

std::string TempFile(const std::string& name) {
    return (std::filesystem::temp_directory_path() /
            ("tarvel-bench-" + std::to_string(::getpid()) + "-" + name))
        .string();
}

// The MDX converted from the real MDS, and a synthetic one, written once to temporary files.
struct TAnimationFiles {
    std::string Converted, Synthetic;
    TAnimationFiles() {
        if (const std::string mds = RealMDS(); !mds.empty()) {
            TMDS model;
            TMDM mesh;
            TMDX animation;
            if (model.LoadFromFile(mds)) {
                ConvertToMDMMDX(model, mesh, animation);
                Converted = TempFile("converted.mdx");
                if (!animation.SaveToFile(Converted)) Converted.clear();
            }
        }
        TMDX a;
        a.Bones.resize(53);
        for (std::size_t b = 0; b < 53; ++b)
            a.Bones[b].Parent = static_cast<std::int32_t>(b) - 1;
        a.Frames.resize(4887);
        for (std::size_t f = 0; f < a.Frames.size(); ++f) {
            a.Frames[f].Radius = static_cast<float>(f);
            a.Frames[f].Bones.assign(53, TMDXCompressedBone{{1, 2, 3, 0}, {4, 5}});
        }
        a.Header.NumBones = 53;
        a.Header.NumFrames = 4887;
        Synthetic = TempFile("synthetic.mdx");
        if (!a.SaveToFile(Synthetic)) Synthetic.clear();
    }
    ~TAnimationFiles() {
        std::error_code ignored;
        std::filesystem::remove(Converted, ignored);
        std::filesystem::remove(Synthetic, ignored);
    }
};

TAnimationFiles& Animations() {
    static TAnimationFiles files;
    return files;
}

void PlainRead(benchmark::State& state, const std::string& path) {
    if (path.empty()) {
        state.SkipWithError("file not available (TARVEL_EXTRA_FIXTURES)");
        return;
    }
    std::vector<std::uint8_t> bytes;
    for (auto _ : state) {
        ReadWholeFile(path, bytes);
        benchmark::DoNotOptimize(bytes.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
}

void BM_PlainRead_RealMDS(benchmark::State& state) {
    PlainRead(state, RealMDS());
}

void BM_ReadMDS_Real(benchmark::State& state) {
    const std::string path = RealMDS();
    if (path.empty()) {
        state.SkipWithError("file not available (TARVEL_EXTRA_FIXTURES)");
        return;
    }
    TMDS model;
    for (auto _ : state)
        if (!model.LoadFromFile(path)) state.SkipWithError("refused");
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * std::filesystem::file_size(path)));
}

// What "Load MDS From File..." does before it shows the model: read, then convert.
void BM_ReadAndConvertMDS_Real(benchmark::State& state) {
    const std::string path = RealMDS();
    if (path.empty()) {
        state.SkipWithError("file not available (TARVEL_EXTRA_FIXTURES)");
        return;
    }
    for (auto _ : state) {
        TMDS model;
        TMDM mesh;
        TMDX animation;
        if (!model.LoadFromFile(path)) state.SkipWithError("refused");
        ConvertToMDMMDX(model, mesh, animation);
        benchmark::DoNotOptimize(animation.Frames.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * std::filesystem::file_size(path)));
}

void PlainReadMDX(benchmark::State& state, bool converted) {
    PlainRead(state, converted ? Animations().Converted : Animations().Synthetic);
}

void ReadMDX(benchmark::State& state, bool converted) {
    const std::string path = converted ? Animations().Converted : Animations().Synthetic;
    if (path.empty()) {
        state.SkipWithError("file not available (TARVEL_EXTRA_FIXTURES)");
        return;
    }
    TMDX animation;
    for (auto _ : state)
        if (!animation.LoadFromFile(path)) state.SkipWithError("refused");
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * std::filesystem::file_size(path)));
}

} // namespace

BENCHMARK(BM_PlainRead_RealMDS)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadMDS_Real)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadAndConvertMDS_Real)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(PlainReadMDX, Converted4275Frames, true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(ReadMDX, Converted4275Frames, true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(PlainReadMDX, Synthetic4887Frames, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(ReadMDX, Synthetic4887Frames, false)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
