// The phaser editor through the built library, headless: opening it and
// drawing its first full picture, one idle pass after a host change moved a
// knob and its display, and one click on a step button.
#include <benchmark/benchmark.h>

#include <vector>

#include "bench_util.h"
#include "kit/headless.h"

namespace {

intptr_t headless(host::Plugin& p, int request, void* ptr = nullptr) {
    return p.dispatch(vst2::effVendorSpecific, kKitHeadlessCode, request, ptr);
}

void BM_PhaserEditorOpenAndFirstDraw(benchmark::State& state) {
    auto p = bench::loadBuilt("VarnPhaser");
    if (!p) {
        state.SkipWithError("VarnPhaser is not built");
        return;
    }
    for (auto _ : state) {
        if (headless(*p, kKitHeadlessOpen) != 1) {
            state.SkipWithError("the editor did not open");
            break;
        }
        p->dispatch(vst2::effEditIdle);  // the first idle draws everything
        headless(*p, kKitHeadlessClose);
    }
}

void BM_PhaserEditorIdleAfterAHostChange(benchmark::State& state) {
    auto p = bench::loadBuilt("VarnPhaser");
    if (!p || headless(*p, kKitHeadlessOpen) != 1) {
        state.SkipWithError("the editor did not open");
        return;
    }
    p->dispatch(vst2::effEditIdle);
    float v = 0.0f;
    for (auto _ : state) {
        v = v > 0.5f ? 0.25f : 0.75f;
        p->setParameter(1, v);  // Release: its knob and its display
        p->dispatch(vst2::effEditIdle);
    }
    headless(*p, kKitHeadlessClose);
}

void BM_PhaserEditorStepClick(benchmark::State& state) {
    auto p = bench::loadBuilt("VarnPhaser");
    if (!p || headless(*p, kKitHeadlessOpen) != 1) {
        state.SkipWithError("the editor did not open");
        return;
    }
    p->dispatch(vst2::effEditIdle);
    const KitPointerSample up[] = {{346, 261, kKitLeftButton}, {346, 261, 0}};
    const KitPointerSample down[] = {{346, 302, kKitLeftButton}, {346, 302, 0}};
    bool goingUp = true;
    for (auto _ : state) {
        KitPointerScript script = {2, goingUp ? up : down};
        headless(*p, kKitHeadlessPointer, &script);
        goingUp = !goingUp;
    }
    headless(*p, kKitHeadlessClose);
}

BENCHMARK(BM_PhaserEditorOpenAndFirstDraw)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PhaserEditorIdleAfterAHostChange)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PhaserEditorStepClick)->Unit(benchmark::kMicrosecond);

}  // namespace
