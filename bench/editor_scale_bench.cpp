// The four editors opened headless and drawn whole for the first time at
// the scale of an ordinary screen and at twice it (a 4K laptop's), side by
// side in one run: at 2 the picture has four times the pixels, the pictures
// come from the twice-resolution set and the curve and texts are drawn at
// device resolution. The goal: under 30 ms at 2. The close is not timed.
// Beside it the same for a new instance each time (the effect made, which
// decodes the background, then the editor opened and drawn): what a host
// pays the first time it shows an editor.
#include <string>

#include "bench_util.h"

namespace {

void BM_EditorOpenAndFirstDrawAtScale(benchmark::State& state, const std::string& library, float scale) {
    bench::runEditorOpenAndFirstDraw(state, library, false, scale);
}

void BM_EditorFirstOpenOfAnInstanceAtScale(benchmark::State& state, const std::string& library, float scale) {
    auto kept = bench::loadBuilt(library);  // the library stays loaded
    if (!kept) {
        state.SkipWithError("plug-in not built");
        return;
    }
    for (auto _ : state) {
        std::string error;
        auto p = host::Plugin::load(kept->path(), error);
        if (!p || p->dispatch(vst2::effVendorSpecific, kKitHeadlessCode, kKitSetScale, nullptr, scale) != 1 ||
            bench::headless(*p, kKitHeadlessOpen) != 1) {
            state.SkipWithError("the editor did not open");
            break;
        }
        p->dispatch(vst2::effEditIdle);
        state.PauseTiming();
        bench::headless(*p, kKitHeadlessClose);
        p.reset();
        state.ResumeTiming();
    }
}

const bool kRegistered = [] {
    for (const char* library : {"Qel", "VarnPhaser", "Vitrane", "Lumbra"})
        for (float scale : {1.0f, 1.5f, 2.0f})
            benchmark::RegisterBenchmark(
                ("BM_EditorOpenAndFirstDraw/" + std::string(library) + "/scale:" + std::to_string(scale).substr(0, 3))
                    .c_str(),
                BM_EditorOpenAndFirstDrawAtScale, std::string(library), scale)
                ->Unit(benchmark::kMillisecond);
    for (const char* library : {"Qel", "VarnPhaser", "Vitrane", "Lumbra"})
        for (float scale : {1.0f, 2.0f})
            benchmark::RegisterBenchmark(("BM_EditorFirstOpenOfAnInstance/" + std::string(library) +
                                          "/scale:" + std::to_string(scale).substr(0, 3))
                                             .c_str(),
                                         BM_EditorFirstOpenOfAnInstanceAtScale, std::string(library), scale)
                ->Unit(benchmark::kMillisecond);
    return true;
}();

}  // namespace
