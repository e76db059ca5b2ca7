// The waveshaper editor, headless: opening it and drawing its first full
// picture (the built plug-in through its dispatcher, with its own
// pictures), and one step of a point drag with 50 points: the edit, the
// offscreen picture recomposed (background, B-spline, 50 handles) and
// copied to the window.
#include <benchmark/benchmark.h>

#include <string>

#include "bench_util.h"
#include "cshaperview.h"
#include "vitrane_resources.h"

namespace {

void BM_VitraneEditorOpenAndFirstDraw(benchmark::State& state) { bench::runEditorOpenAndFirstDraw(state, "Vitrane"); }

void BM_VitraneEditorDragStep(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    waveshaper::CShaper curve;
    waveshaper::Point pts[waveshaper::kMaxPoints];
    for (int i = 0; i < n; ++i) {
        const float x = static_cast<float>(i) / static_cast<float>(n - 1);
        pts[i] = {x, 0.5f + 0.4f * ((i % 2) ? 1.0f : -1.0f) * x * (1.0f - x)};
    }
    curve.SetData(pts, n);
    // Pictures of the editor's sizes; what they show costs nothing extra.
    CBitmap* background = new CBitmap(vitrane::kShaperSize, vitrane::kShaperSize, CColor{150, 22, 24, 0});
    CBitmap* handle = new CBitmap(vitrane::kShaperHandleSize, vitrane::kShaperHandleSize, CColor{255, 170, 48, 0});
    COffscreenContext window(nullptr, vitrane::kEditorWidth, vitrane::kEditorHeight);
    {
        // Destroyed before the pictures are released.
        CShaperView view(CRect(vitrane::kShaperBox.left, vitrane::kShaperBox.top, vitrane::kShaperBox.right,
                               vitrane::kShaperBox.bottom),
                         nullptr, 0, background, handle, &curve);
        view.draw(&window);
        // A press on the middle point selects it, or a neighbour within reach.
        view.onLButtonDown(curve.GetPoint(n / 2));
        const int selected = view.getSelected();
        const bool ok = selected > 0 && selected < n - 1 && curve.GetNPoints() == n;
        if (!ok) state.SkipWithError("no interior point was selected");
        const waveshaper::Point held = curve.GetPoint(selected);
        bool up = false;
        for (auto _ : state) {
            if (!ok) break;
            up = !up;
            view.onMouseMove({held.x, up ? 0.3f : 0.7f});
            view.draw(&window);
        }
        view.OnLButtonUp(held);
    }
    background->forget();
    handle->forget();
}

BENCHMARK(BM_VitraneEditorOpenAndFirstDraw)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_VitraneEditorDragStep)->Arg(3)->Arg(50)->Unit(benchmark::kMicrosecond);

}  // namespace
