// glTF export speed, built in memory and written as .glb bytes: a player-sized model (53 bones, 3,000
// vertices, 17 tags) over an animation as long as the game's body animation (4,300 frames) and over one
// 100-frame animation, and an MD3 of 2,000 vertices with 200 frames as morph targets. Items processed are
// frames.
#include <benchmark/benchmark.h>

#include <tiny_gltf.h>

#include "BenchModels.h"
#include "export/uGltfExport.h"

using namespace tarvel;
using namespace benchmodels;

namespace {

TMDM PlayerMesh() {
    TMDM m = MakeMesh({150, 150, 1150, 1550}, 53, 17);
    for (TMDMSurface& s : m.Surfaces) {
        const auto n = static_cast<std::uint32_t>(s.Vertices.size());
        for (std::uint32_t t = 0; t + 2 < n; ++t)
            s.Triangles.push_back({{t, t + 1, t + 2}});
        s.NumTriangles = static_cast<std::uint32_t>(s.Triangles.size());
    }
    return m;
}

void ExportPlayer(benchmark::State& state) {
    const auto frames = static_cast<std::uint32_t>(state.range(0));
    const TMDM mesh = PlayerMesh();
    const TMDX animation = MakeAnimation(frames);
    TGltfResult result;
    for (auto _ : state) {
        tinygltf::Model doc;
        if (!BuildPlayerGltf(mesh, animation, {}, doc, result)) state.SkipWithError(result.Error.c_str());
        benchmark::DoNotOptimize(GltfToGlb(doc));
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * frames);
    state.counters["skin distance"] = result.MaxSkinDistance;
}
BENCHMARK(ExportPlayer)->Arg(100)->Arg(4300)->Unit(benchmark::kMillisecond);

void ExportMD3(benchmark::State& state) {
    constexpr int frames = 200, verts = 2000;
    TMD3 md3;
    md3.Header.NumFrames = frames;
    md3.Header.Frames.resize(frames);
    TSurface s;
    s.NumFrames = frames;
    s.NumVerts = verts;
    s.Vertices.resize(static_cast<std::size_t>(frames) * verts);
    for (std::size_t i = 0; i < s.Vertices.size(); ++i)
        s.Vertices[i] = {static_cast<std::int16_t>(i % 977), static_cast<std::int16_t>(i % 631),
                         static_cast<std::int16_t>(i % 311), static_cast<std::uint16_t>(i * 37)};
    s.TexCoords.resize(verts, TMD3TexCoord{0.5f, 0.5f});
    for (int t = 0; t + 2 < verts; ++t)
        s.Triangles.push_back({{t, t + 1, t + 2}});
    s.NumTriangles = static_cast<std::int32_t>(s.Triangles.size());
    md3.Header.Surfaces.push_back(std::move(s));
    md3.Header.NumSurfaces = 1;
    TGltfResult result;
    for (auto _ : state) {
        tinygltf::Model doc;
        if (!BuildMD3Gltf(md3, {}, doc, result)) state.SkipWithError(result.Error.c_str());
        benchmark::DoNotOptimize(GltfToGlb(doc));
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * frames);
}
BENCHMARK(ExportMD3)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
