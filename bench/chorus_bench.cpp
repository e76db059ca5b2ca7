#include "bench_util.h"

namespace {

// The default program (swept delays with feedback) in either routing:
// parameter 10 is SerialMod.
void BM_Lumbra_Serial(benchmark::State& state) {
    bench::runPlugin(state, "Lumbra", [](host::Plugin& p) { p.setParameter(10, 1.0f); });
}
void BM_Lumbra_Parallel(benchmark::State& state) {
    bench::runPlugin(state, "Lumbra", [](host::Plugin& p) { p.setParameter(10, 0.0f); });
}

BENCHMARK(BM_Lumbra_Serial)->Arg(64)->Arg(512);
BENCHMARK(BM_Lumbra_Parallel)->Arg(64)->Arg(512);

}  // namespace
