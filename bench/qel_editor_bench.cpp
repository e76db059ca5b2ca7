// The Qel editor as a host meets it, headless through Qel.so's dispatcher:
// opening the editor and drawing its first full picture (then closing it),
// and one idle pass after a host change of the attack time, which redraws
// the attack knob and the text display. Beside them, what creating and
// closing an instance costs now that it decodes the editor's pictures.
#include "bench_util.h"

namespace {

void BM_QelEditorOpenAndFirstDraw(benchmark::State& state) { bench::runEditorOpenAndFirstDraw(state, "Qel"); }

// Attack time.
void BM_QelEditorIdleRedraw(benchmark::State& state) {
    bench::runEditorIdleAfterAHostChange(state, "Qel", 1, 0.1f, 0.9f);
}

void BM_QelEditorInstance(benchmark::State& state) {
    auto kept = bench::loadBuilt("Qel");  // the library stays loaded
    if (!kept) {
        state.SkipWithError("plug-in not built");
        return;
    }
    for (auto _ : state) {
        std::string error;
        auto p = host::Plugin::load(kept->path(), error);
        if (!p) {
            state.SkipWithError("no instance");
            break;
        }
        p->close();
    }
}

BENCHMARK(BM_QelEditorOpenAndFirstDraw)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_QelEditorIdleRedraw)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_QelEditorInstance)->Unit(benchmark::kMicrosecond);

}  // namespace
