// MD3 read and write throughput on the largest fixture, next to a plain read of the same file.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

#include "io/FileIO.h"
#include "models/uMD3.h"

using namespace tarvel;

namespace {

const std::string kFile = std::string(TARVEL_FIXTURES_DIR) + "/md3/grenade_launcher.md3";

void PlainRead(benchmark::State& state) {
    std::vector<std::uint8_t> data;
    for (auto _ : state) {
        ReadWholeFile(kFile, data);
        benchmark::DoNotOptimize(data.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(data.size()));
}
BENCHMARK(PlainRead);

void MD3Load(benchmark::State& state) {
    TMD3 m;
    for (auto _ : state) {
        if (!m.LoadFromFile(kFile)) state.SkipWithError("load failed");
        benchmark::DoNotOptimize(m.Header.Surfaces.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * m.Header.OfsEnd);
}
BENCHMARK(MD3Load);

void MD3SaveToMemory(benchmark::State& state) {
    TMD3 m;
    m.LoadFromFile(kFile);
    std::size_t n = 0;
    for (auto _ : state) {
        auto bytes = m.SaveToMemory();
        n = bytes.size();
        benchmark::DoNotOptimize(bytes.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(n));
}
BENCHMARK(MD3SaveToMemory);

void MD3SaveToFile(benchmark::State& state) {
    TMD3 m;
    m.LoadFromFile(kFile);
    const std::string out = "/tmp/tarvel_bench_md3_save.md3";
    for (auto _ : state) {
        if (!m.SaveToFile(out)) state.SkipWithError("save failed");
    }
    std::remove(out.c_str());
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * m.Header.OfsEnd);
}
BENCHMARK(MD3SaveToFile);

} // namespace

BENCHMARK_MAIN();
