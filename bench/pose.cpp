// Posing speed: a whole player-sized model (53 bones, about 3,000 vertices with 1-3 weights each, 17 tags)
// posed surface by surface as the view does for every drawn image, one 6,000-vertex surface, and the fixed
// cost of the bones and tags alone. Items processed are weights. With TARVEL_EXTRA_FIXTURES set, also a real
// player mesh posed by a real animation.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>

#include "models/uMD3.h"
#include "models/uPose.h"
#include "BenchModels.h"

using namespace tarvel;
using namespace benchmodels;

namespace {

std::int64_t Weights(const TMDM& m) {
    std::int64_t n = 0;
    for (const TMDMSurface& s : m.Surfaces)
        for (const TMDMVertex& v : s.Vertices)
            n += static_cast<std::int64_t>(v.Weights.size());
    return n;
}

// One frame of the model: every surface posed in turn (the bones are recomputed for each, as when drawing).
void PoseModel(benchmark::State& state, const TMDM& m, const TMDX& a) {
    const auto frames = static_cast<std::uint32_t>(a.Frames.size());
    std::uint32_t f = 0;
    TPose pose;
    for (auto _ : state) {
        for (std::size_t s = 0; s < m.Surfaces.size(); ++s)
            PoseFrame(m, a, f, static_cast<int>(s), pose);
        benchmark::DoNotOptimize(pose.PosedVertices.data());
        benchmark::ClobberMemory();
        f = (f + 1) % frames;
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * Weights(m));
    state.counters["weights/frame"] = static_cast<double>(Weights(m));
}

void PoseWholePlayerModel(benchmark::State& state) {
    const TMDX a = MakeAnimation(32);
    TMDM m =
        MakeMesh({150, 150, 1150, 1550}, 53, 17); // 3,000 vertices in four surfaces, as in the game's models
    PoseModel(state, m, a);
}
BENCHMARK(PoseWholePlayerModel)->Unit(benchmark::kMicrosecond);

void Pose6000VertexSurface(benchmark::State& state) {
    const TMDX a = MakeAnimation(32);
    TMDM m = MakeMesh({6000}, 53, 17);
    PoseModel(state, m, a);
}
BENCHMARK(Pose6000VertexSurface)->Unit(benchmark::kMicrosecond);

// The part every call pays whatever the surface: 53 bones and 17 tags.
void PoseBonesAndTagsOnly(benchmark::State& state) {
    const TMDX a = MakeAnimation(32);
    TMDM m = MakeMesh({0}, 53, 17);
    PoseModel(state, m, a);
}
BENCHMARK(PoseBonesAndTagsOnly)->Unit(benchmark::kMicrosecond);

void PoseRealPlayerModel(benchmark::State& state) {
    const char* dir = std::getenv("TARVEL_EXTRA_FIXTURES");
    if (!dir || !*dir) {
        state.SkipWithError("TARVEL_EXTRA_FIXTURES not set");
        return;
    }
    TMDM m;
    TMDX a;
    if (!m.LoadFromFile(std::string(dir) + "/mdm/ef_temperate_axis_soldier/body.mdm") ||
        !a.LoadFromFile(std::string(dir) + "/mdm/human_anims/swim.mdx")) {
        state.SkipWithError("real player model not readable");
        return;
    }
    PoseModel(state, m, a);
}
BENCHMARK(PoseRealPlayerModel)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
