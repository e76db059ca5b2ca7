// The phaser editor through the built library, headless: opening it and
// drawing its first full picture, one idle pass after a host change moved a
// knob and its display, and one click on a step button.
#include "bench_util.h"

namespace {

void BM_PhaserEditorOpenAndFirstDraw(benchmark::State& state) {
    bench::runEditorOpenAndFirstDraw(state, "VarnPhaser");
}

// Release: its knob and its display.
void BM_PhaserEditorIdleAfterAHostChange(benchmark::State& state) {
    bench::runEditorIdleAfterAHostChange(state, "VarnPhaser", 1, 0.25f, 0.75f);
}

void BM_PhaserEditorStepClick(benchmark::State& state) {
    const KitPointerSample up[] = {{346, 261, kKitLeftButton}, {346, 261, 0}};
    const KitPointerSample down[] = {{346, 302, kKitLeftButton}, {346, 302, 0}};
    bool goingUp = true;
    bench::runOpenEditor(state, "VarnPhaser", [&](host::Plugin& p) {
        KitPointerScript script = {2, goingUp ? up : down};
        bench::headless(p, kKitHeadlessPointer, &script);
        goingUp = !goingUp;
    });
}

BENCHMARK(BM_PhaserEditorOpenAndFirstDraw)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PhaserEditorIdleAfterAHostChange)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PhaserEditorStepClick)->Unit(benchmark::kMicrosecond);

}  // namespace
