// The chorus editor, headless, through the built library's dispatcher as a
// host drives it: opening the editor and drawing its first full picture
// (target: well under 30 ms), and one idle pass after a host changed a knob.
#include "bench_util.h"

namespace {

// The close is not timed.
void BM_LumbraEditorOpenAndFirstDraw(benchmark::State& state) {
    bench::runEditorOpenAndFirstDraw(state, "Lumbra", false);
}

// Speed1.
void BM_LumbraEditorIdleAfterAKnobChange(benchmark::State& state) {
    bench::runEditorIdleAfterAHostChange(state, "Lumbra", 2, 0.0f, 1.0f);
}

// Wet Mix.
void BM_LumbraEditorIdleAfterASliderChange(benchmark::State& state) {
    bench::runEditorIdleAfterAHostChange(state, "Lumbra", 9, 0.0f, 1.0f);
}

BENCHMARK(BM_LumbraEditorOpenAndFirstDraw)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LumbraEditorIdleAfterAKnobChange)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LumbraEditorIdleAfterASliderChange)->Unit(benchmark::kMicrosecond);

}  // namespace
