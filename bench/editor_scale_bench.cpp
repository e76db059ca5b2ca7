// The four editors opened headless and drawn whole for the first time at
// the scale of an ordinary screen and at twice it (a 4K laptop's), side by
// side in one run: at 2 the picture has four times the pixels, the pictures
// come from the twice-resolution set and the curve and texts are drawn at
// device resolution. The goal: under 30 ms at 2. The close is not timed.
#include <string>

#include "bench_util.h"

namespace {

void BM_EditorOpenAndFirstDrawAtScale(benchmark::State& state, const std::string& library, float scale) {
    bench::runEditorOpenAndFirstDraw(state, library, false, scale);
}

const bool kRegistered = [] {
    for (const char* library : {"Qel", "VarnPhaser", "Vitrane", "Lumbra"})
        for (float scale : {1.0f, 1.5f, 2.0f})
            benchmark::RegisterBenchmark(
                ("BM_EditorOpenAndFirstDraw/" + std::string(library) + "/scale:" + std::to_string(scale).substr(0, 3))
                    .c_str(),
                BM_EditorOpenAndFirstDrawAtScale, std::string(library), scale)
                ->Unit(benchmark::kMillisecond);
    return true;
}();

}  // namespace
