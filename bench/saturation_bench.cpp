#include "bench_util.h"

namespace {

// The starting program (Tape, Depth 0.25, full effect).
void BM_Kindra(benchmark::State& state) { bench::runPlugin(state, "Kindra"); }

// Dist at full depth, half mixed: every sample lands deep in the curve.
void BM_Kindra_DistFullDepth(benchmark::State& state) {
    bench::runPlugin(state, "Kindra", [](host::Plugin& p) {
        p.setParameter(0, 0.1f);
        p.setParameter(1, 1.0f);
        p.setParameter(2, 1.0f);
        p.setParameter(3, 0.5f);
    });
}

BENCHMARK(BM_Kindra)->Arg(64)->Arg(512);
BENCHMARK(BM_Kindra_DistFullDepth)->Arg(64)->Arg(512);

}  // namespace
