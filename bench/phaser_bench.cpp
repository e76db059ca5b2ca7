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

// Not the plug-in: the floor under the 13-stage case. With feedback each
// frame's pass through the chain waits for the previous frame's last stage,
// so the feedback multiply and add and a dependent subtract, multiply and add
// per stage (41 operations in a row) bound the cost of a frame however the
// rest is arranged. Here that path runs alone, both channels side by side, on
// a fixed sweep coefficient and input.
void BM_Phaser_FeedbackChainOnly_13Stages(benchmark::State& state) {
    const int32_t frames = static_cast<int32_t>(state.range(0));
    std::vector<float> inL(frames), inR(frames), outL(frames), outR(frames);
    bench::fillSignal(inL, inR);
    // Room for the plug-in's 23 stages and a run-time count of 13, as in the
    // plug-in: with a fixed count the compiler spreads the stages over more
    // registers than there are and spills them.
    float soL[23] = {}, siL[23] = {}, soR[23] = {}, siR[23] = {};
    float lastL = 0.0f, lastR = 0.0f;
    float fb = 0.693f, aL = -0.4f, aR = -0.45f;
    int stages = 13;
    for (auto _ : state) {
        benchmark::DoNotOptimize(stages);
        benchmark::DoNotOptimize(fb);
        benchmark::DoNotOptimize(aL);
        benchmark::DoNotOptimize(aR);
        for (int32_t i = 0; i < frames; ++i) {
            float vL = inL[i] + fb * lastL, vR = inR[i] + fb * lastR;
            for (int k = 0; k < stages; ++k) {
                const float oL = aL * (vL - soL[k]) + siL[k];
                const float oR = aR * (vR - soR[k]) + siR[k];
                siL[k] = vL;
                siR[k] = vR;
                soL[k] = oL;
                soR[k] = oR;
                vL = oL;
                vR = oR;
            }
            lastL = vL;
            lastR = vR;
            outL[i] = vL;
            outR[i] = vR;
        }
        benchmark::DoNotOptimize(outL.data());
        benchmark::ClobberMemory();
    }
    bench::setFrames(state, frames);
}

BENCHMARK(BM_Phaser_3Stages)->Arg(64)->Arg(512);
BENCHMARK(BM_Phaser_13Stages)->Arg(64)->Arg(512);
BENCHMARK(BM_Phaser_23Stages)->Arg(64)->Arg(512);
BENCHMARK(BM_Phaser_FeedbackChainOnly_13Stages)->Arg(512);

}  // namespace
