#include "bench_util.h"

namespace {

// The phaser at a given stage count, default program otherwise (LFO and
// envelope sweeping, saturation and feedback on).
void phaserAt(benchmark::State& state, int stages) {
    bench::runPlugin(state, "VarnPhaser", [stages](host::Plugin& p) {
        p.setParameter(10, static_cast<float>((stages - 3) / 20.0));  // Number of Stages
    });
}

void BM_Phaser_3Stages(benchmark::State& state) { phaserAt(state, 3); }
void BM_Phaser_13Stages(benchmark::State& state) { phaserAt(state, 13); }
void BM_Phaser_23Stages(benchmark::State& state) { phaserAt(state, 23); }

BENCHMARK(BM_Phaser_3Stages)->Arg(64)->Arg(512);
BENCHMARK(BM_Phaser_13Stages)->Arg(64)->Arg(512);
BENCHMARK(BM_Phaser_23Stages)->Arg(64)->Arg(512);

}  // namespace
