// Level of detail: the reduction of one surface by edge collapse, the production way and the plain method
// (every step scans all vertices), on bumpy closed tori of 1,500, 3,000 and 6,000 vertices; and CalculateLOD
// on a whole real player model (body.mdm posed with swim.mdx, TARVEL_EXTRA_FIXTURES) and on the committed
// weapon mesh.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "lod/uCollapseMap.h"
#include "models/uMDM.h"
#include "models/uMDX.h"
#include "support/LODTestMeshes.h"
#include "support/ReferenceCollapseMap.h"

using namespace tarvel;

namespace {

// The production reduction of one surface, again and again.
void Reduce(benchmark::State& state, const lodtest::TLODMesh& m) {
    TCollapseMap cm;
    std::vector<std::int32_t> p, c;
    for (auto _ : state) {
        cm.BuildCollapseMap(m.Positions, m.Triangles, 0, p, c);
        benchmark::DoNotOptimize(c.data());
    }
    state.counters["vertices"] = static_cast<double>(m.Positions.size());
}

void BM_CollapseMap(benchmark::State& state) {
    Reduce(state, lodtest::BenchmarkSurface(static_cast<std::uint32_t>(state.range(0))));
}
BENCHMARK(BM_CollapseMap)->Arg(1500)->Arg(3000)->Arg(6000)->Unit(benchmark::kMillisecond);

void BM_CollapseMapPlainMethod(benchmark::State& state) {
    const lodtest::TLODMesh m = lodtest::BenchmarkSurface(static_cast<std::uint32_t>(state.range(0)));
    for (auto _ : state) {
        const lodtest::TReferenceReduction r = lodtest::ReferenceCollapseMap(m.Positions, m.Triangles);
        benchmark::DoNotOptimize(r.CollapseMap.data());
    }
    state.counters["vertices"] = static_cast<double>(m.Positions.size());
}
BENCHMARK(BM_CollapseMapPlainMethod)
    ->Arg(1500)
    ->Arg(3000)
    ->Arg(6000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

// The worst case: a cone whose apex holds every triangle (see lodtest::Cone).
void BM_CollapseMapCone(benchmark::State& state) {
    Reduce(state, lodtest::Cone(static_cast<std::uint32_t>(state.range(0))));
}
BENCHMARK(BM_CollapseMapCone)->Arg(1000)->Arg(2000)->Arg(4000)->Unit(benchmark::kMillisecond);

void CalculateModel(benchmark::State& state, const std::string& mesh, const std::string& anim) {
    TMDM model;
    TMDX animation;
    if (!model.LoadFromFile(mesh) || !animation.LoadFromFile(anim)) {
        state.SkipWithError("model not readable");
        return;
    }
    TCollapseMap cm;
    for (auto _ : state) {
        state.PauseTiming();
        TMDM copy = model;
        state.ResumeTiming();
        cm.CalculateLOD(copy, animation, 0);
        benchmark::DoNotOptimize(copy.Surfaces.data());
    }
}

void BM_CalculateLODWeaponMesh(benchmark::State& state) {
    CalculateModel(state, TARVEL_FIXTURES_DIR "/mdm/v_mp34.mdm", TARVEL_FIXTURES_DIR "/mdm/v_mp34.mdx");
}
BENCHMARK(BM_CalculateLODWeaponMesh)->Unit(benchmark::kMillisecond);

void BM_CalculateLODRealPlayerModel(benchmark::State& state) {
    const char* dir = std::getenv("TARVEL_EXTRA_FIXTURES");
    const std::string root = dir && *dir ? std::string(dir) : std::string();
    const std::string mesh = root + "/mdm/ef_temperate_axis_soldier/body.mdm";
    if (root.empty() || !std::filesystem::exists(mesh)) {
        state.SkipWithError("TARVEL_EXTRA_FIXTURES is not set");
        return;
    }
    CalculateModel(state, mesh, root + "/mdm/human_anims/swim.mdx");
}
BENCHMARK(BM_CalculateLODRealPlayerModel)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
