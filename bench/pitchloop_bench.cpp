// ovk Skelvo!: cost per stereo frame in both qualities, while a loop plays
// (the test signal retriggers about every 5400 samples at the initial
// threshold and hold) and while idle (threshold 0 dB, which the signal's
// channel sum never exceeds). The default pitch ratio is 1 (the recording
// played at its own speed); one case plays an octave down, where every read
// interpolates between two recorded samples.
#include "bench_util.h"

namespace {

enum { kTune = 0, kThresh = 3, kQuality = 6 };

void setup(host::Plugin& p, bool high, bool playing) {
    p.setParameter(kQuality, high ? 1.0f : 0.0f);
    p.setParameter(kThresh, playing ? 0.6f : 1.0f);
}

void BM_Skelvo_High_Playing(benchmark::State& state) {
    bench::runPlugin(state, "ovk-Skelvo", [](host::Plugin& p) { setup(p, true, true); });
}
void BM_Skelvo_High_Playing_OctaveDown(benchmark::State& state) {
    bench::runPlugin(state, "ovk-Skelvo", [](host::Plugin& p) {
        setup(p, true, true);
        p.setParameter(kTune, 0.5f);
    });
}
void BM_Skelvo_High_Idle(benchmark::State& state) {
    bench::runPlugin(state, "ovk-Skelvo", [](host::Plugin& p) { setup(p, true, false); });
}
void BM_Skelvo_Low_Playing(benchmark::State& state) {
    bench::runPlugin(state, "ovk-Skelvo", [](host::Plugin& p) { setup(p, false, true); });
}
void BM_Skelvo_Low_Idle(benchmark::State& state) {
    bench::runPlugin(state, "ovk-Skelvo", [](host::Plugin& p) { setup(p, false, false); });
}

BENCHMARK(BM_Skelvo_High_Playing)->Arg(64)->Arg(512);
BENCHMARK(BM_Skelvo_High_Playing_OctaveDown)->Arg(64)->Arg(512);
BENCHMARK(BM_Skelvo_High_Idle)->Arg(64)->Arg(512);
BENCHMARK(BM_Skelvo_Low_Playing)->Arg(64)->Arg(512);
BENCHMARK(BM_Skelvo_Low_Idle)->Arg(64)->Arg(512);

}  // namespace
