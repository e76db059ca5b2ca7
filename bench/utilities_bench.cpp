/*
 * Times three plug-ins with the parameters they load with, as no setup is passed, in blocks of 64
 * and 512 frames.
 */
#include "bench_util.h"

namespace {

void BM_Trevalle(benchmark::State& state) { bench::runPlugin(state, "Trevalle"); }
void BM_Ostrand(benchmark::State& state) { bench::runPlugin(state, "Ostrand"); }
void BM_Rectifier(benchmark::State& state) { bench::runPlugin(state, "Rectifier"); }

BENCHMARK(BM_Trevalle)->Arg(64)->Arg(512);
BENCHMARK(BM_Ostrand)->Arg(64)->Arg(512);
BENCHMARK(BM_Rectifier)->Arg(64)->Arg(512);

}  // namespace
