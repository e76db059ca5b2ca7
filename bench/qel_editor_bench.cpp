// The Qel editor as a host meets it, headless through Qel.so's dispatcher:
// opening the editor and drawing its first full picture (then closing it),
// and one idle pass after a host change of the attack time, which redraws
// the attack knob and the text display. Beside them, what creating and
// closing an instance costs now that it decodes the editor's pictures.
#include "bench_util.h"
#include "kit/headless.h"

namespace {

intptr_t headless(host::Plugin& p, int request) {
    return p.dispatch(vst2::effVendorSpecific, kKitHeadlessCode, request);
}

void BM_QelEditorOpenAndFirstDraw(benchmark::State& state) {
    auto p = bench::loadBuilt("Qel");
    if (!p) {
        state.SkipWithError("plug-in not built");
        return;
    }
    for (auto _ : state) {
        if (headless(*p, kKitHeadlessOpen) != 1) {
            state.SkipWithError("editor did not open");
            break;
        }
        p->dispatch(vst2::effEditIdle);  // the first idle draws everything
        headless(*p, kKitHeadlessClose);
    }
}

void BM_QelEditorIdleRedraw(benchmark::State& state) {
    auto p = bench::loadBuilt("Qel");
    if (!p || headless(*p, kKitHeadlessOpen) != 1) {
        state.SkipWithError("editor did not open");
        return;
    }
    p->dispatch(vst2::effEditIdle);
    float v = 0.0f;
    for (auto _ : state) {
        v = v > 0.5f ? 0.1f : 0.9f;
        p->setParameter(1, v);
        p->dispatch(vst2::effEditIdle);
    }
    headless(*p, kKitHeadlessClose);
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
