// The chorus editor, headless, through the built library's dispatcher as a
// host drives it: opening the editor and drawing its first full picture
// (target: well under 30 ms), and one idle pass after a host changed a knob.
#include <benchmark/benchmark.h>

#include <vector>

#include "bench_util.h"
#include "headless.h"

namespace {

intptr_t headless(host::Plugin& p, int request, void* ptr = nullptr) {
    return p.dispatch(vst2::effVendorSpecific, kKitHeadlessCode, request, ptr);
}

void BM_LumbraEditorOpenAndFirstDraw(benchmark::State& state) {
    auto p = bench::loadBuilt("Lumbra");
    if (!p) {
        state.SkipWithError("Lumbra.so did not load");
        return;
    }
    for (auto _ : state) {
        if (headless(*p, kKitHeadlessOpen) != 1) {
            state.SkipWithError("the editor did not open");
            break;
        }
        p->dispatch(vst2::effEditIdle);  // the first idle draws everything
        state.PauseTiming();
        headless(*p, kKitHeadlessClose);
        state.ResumeTiming();
    }
}

void BM_LumbraEditorIdleAfterAKnobChange(benchmark::State& state) {
    auto p = bench::loadBuilt("Lumbra");
    if (!p || headless(*p, kKitHeadlessOpen) != 1) {
        state.SkipWithError("the editor did not open");
        return;
    }
    p->dispatch(vst2::effEditIdle);
    float v = 0.0f;
    for (auto _ : state) {
        v = v > 0.5f ? 0.0f : 1.0f;
        p->setParameter(2, v);  // Speed1
        p->dispatch(vst2::effEditIdle);
    }
    headless(*p, kKitHeadlessClose);
}

void BM_LumbraEditorIdleAfterASliderChange(benchmark::State& state) {
    auto p = bench::loadBuilt("Lumbra");
    if (!p || headless(*p, kKitHeadlessOpen) != 1) {
        state.SkipWithError("the editor did not open");
        return;
    }
    p->dispatch(vst2::effEditIdle);
    float v = 0.0f;
    for (auto _ : state) {
        v = v > 0.5f ? 0.0f : 1.0f;
        p->setParameter(9, v);  // Wet Mix
        p->dispatch(vst2::effEditIdle);
    }
    headless(*p, kKitHeadlessClose);
}

BENCHMARK(BM_LumbraEditorOpenAndFirstDraw)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LumbraEditorIdleAfterAKnobChange)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LumbraEditorIdleAfterASliderChange)->Unit(benchmark::kMicrosecond);

}  // namespace
