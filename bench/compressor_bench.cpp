// Qel: processReplacing per stereo frame at the default program, and the
// cost of one gain-table rebuild as a host sees it (an Amount change through
// the parameter interface, which runs CalcLUT and publishes the table).
#include "bench_util.h"

namespace {

void BM_Qel(benchmark::State& state) { bench::runPlugin(state, "Qel"); }

void BM_Qel_HardClip(benchmark::State& state) {
    bench::runPlugin(state, "Qel", [](host::Plugin& p) { p.setParameter(5, 0.0f); });
}

void BM_Qel_CalcLUT(benchmark::State& state) {
    auto p = bench::loadBuilt("Qel");
    if (!p) {
        state.SkipWithError("plug-in not built");
        return;
    }
    float amount = 0.3f;
    for (auto _ : state) {
        p->setParameter(3, amount);
        amount = amount < 0.5f ? 0.7f : 0.3f;
        benchmark::ClobberMemory();
    }
    // One rebuild per iteration: the counter reads as ns per rebuild.
    bench::setFrames(state, 1);
}

BENCHMARK(BM_Qel)->Arg(64)->Arg(512);
BENCHMARK(BM_Qel_HardClip)->Arg(64)->Arg(512);
BENCHMARK(BM_Qel_CalcLUT);

}  // namespace
