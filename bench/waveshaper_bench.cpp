// Vitrane: the audio path with fixed cutoffs and with both cutoff pairs
// gliding, and the two table rebuilds that run outside the audio path (the
// transfer table from the curve, the filters' coefficient tables).
#include <cmath>
#include <memory>
#include <vector>

#include "bench_util.h"
#include "butterfilter.h"
#include "shaper.h"

namespace {

void BM_Vitrane(benchmark::State& state) {
    bench::runPlugin(state, "Vitrane", [](host::Plugin& p) {
        p.setParameter(1, 0.8f);  // drive the shaper a little
    });
}

// Both cutoff pairs glide all the time: their targets swap between the two
// ends every 2048 frames, before a glide (about 2970 frames) can finish.
void BM_VitraneGlide(benchmark::State& state) {
    const int32_t frames = static_cast<int32_t>(state.range(0));
    auto p = bench::loadBuilt("Vitrane");
    if (!p) {
        state.SkipWithError("plug-in not built");
        return;
    }
    p->setParameter(1, 0.8f);
    const size_t total = 1 << 16;
    std::vector<float> inL(total + frames), inR(total + frames), outL(frames), outR(frames);
    bench::fillSignal(inL, inR);
    float* out[2] = {outL.data(), outR.data()};
    size_t pos = 0;
    int64_t sinceSwap = 0;
    bool high = true;
    p->setParameter(2, 1.0f);
    p->setParameter(4, 0.0f);
    for (auto _ : state) {
        if (sinceSwap >= 2048) {
            high = !high;
            p->setParameter(2, high ? 1.0f : 0.0f);
            p->setParameter(4, high ? 0.0f : 1.0f);
            sinceSwap = 0;
        }
        float* in[2] = {inL.data() + pos, inR.data() + pos};
        p->processReplacing(in, out, frames);
        benchmark::DoNotOptimize(outL.data());
        benchmark::ClobberMemory();
        sinceSwap += frames;
        pos += static_cast<size_t>(frames);
        if (pos >= total) pos = 0;
    }
    bench::setFrames(state, frames);
}

BENCHMARK(BM_Vitrane)->Arg(64)->Arg(512);
BENCHMARK(BM_VitraneGlide)->Arg(64)->Arg(512);

// One transfer-table rebuild from a curve of N points, as after a mouse
// release in the curve view: a wavy curve so the bisection works for it.
void BM_Vitrane_GetFloatList(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    std::vector<waveshaper::Point> pts(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
        const float x = static_cast<float>(i) / static_cast<float>(n - 1);
        const float level = x + 0.15f * std::sin(9.0f * x) * x * (1 - x);
        pts[static_cast<size_t>(i)] = {x, 1.0f - level};
    }
    waveshaper::CShaper shaper;
    shaper.SetData(pts.data(), n);
    std::vector<float> table(1024);
    for (auto _ : state) {
        shaper.GetFloatList(table.data(), 1024);
        benchmark::DoNotOptimize(table.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_Vitrane_GetFloatList)->Arg(2)->Arg(4)->Arg(20)->Arg(50)->Unit(benchmark::kMillisecond);

// Both 4000-row coefficient tables of one filter, as after a sample-rate change.
void BM_Vitrane_Precompute(benchmark::State& state) {
    auto filter = std::make_unique<waveshaper::CButterFilter>();
    for (auto _ : state) {
        filter->Precompute();
        benchmark::DoNotOptimize(filter->Table(0));
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_Vitrane_Precompute)->Unit(benchmark::kMicrosecond);

}  // namespace
