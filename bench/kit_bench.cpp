// The editor kit, headless: what opening an editor and drawing its first
// full picture costs, and one idle pass that redraws a single dirty control.
// The editor is the size of the larger suite editors, with a background,
// film-strip knobs, a knob with a handle, a slider and a text display.
#include <benchmark/benchmark.h>

#include <vector>

#include "bench_util.h"
#include "kit.h"
#include "kittest_ids.h"

namespace {

using namespace kittest;

// open() builds a new set of views each time, so the pointers in knobs hold only until the editor
// closes or is opened again.
class BenchEditor : public AEffGUIEditor {
public:
    // The editor rectangle runs top, left, bottom, right, unlike CRect's left, top, right, bottom,
    // so height comes before width.
    explicit BenchEditor(vst2::AudioEffect* e) : AEffGUIEditor(e) { rect = {0, 0, kHeight, kWidth}; }
    bool open(void* window) override {
        AEffGUIEditor::open(window);
        CBitmap* bg = new CBitmap(kBackground);
        CBitmap* strip = new CBitmap(kKnobStrip);
        CBitmap* back = new CBitmap(kKnobBack);
        CBitmap* handle = new CBitmap(kKnobHandle);
        CBitmap* track = new CBitmap(kSliderTrack);
        CBitmap* sliderHandle = new CBitmap(kSliderHandle);
        CFrame* f = new CFrame(CRect(0, 0, kWidth, kHeight), window, this);
        f->setBackground(bg);
        knobs.clear();
        for (int i = 0; i < 8; ++i) {
            // Knobs are 20 wide with gaps of 5: knob 7 spans 185 to 205. Their values run from 0
            // to 0.7, so they start at different positions.
            auto* k = new CAnimKnob(CRect(10 + 25 * i, 120, 30 + 25 * i, 140), nullptr, i, kKnobFrames,
                                    kKnobFrameSize, strip, CPoint(0, 0));
            k->setValue(0.1f * static_cast<float>(i));
            knobs.push_back(k);
            f->addView(k);
        }
        f->addView(new CKnob(CRect(10, 10, 37, 37), nullptr, 8, back, handle, CPoint(0, 0)));
        // The handle is passed before the track here, whereas CKnob above takes its background
        // first.
        f->addView(new CVerticalSlider(CRect(80, 10, 99, 110), nullptr, 9, 10, 100, sliderHandle, track,
                                       CPoint(0, 0), kBottom));
        auto* display = new CParamDisplay(CRect(110, 80, 170, 95));
        display->setValue(0.25f);
        f->addView(display);
        // Drops the creator's references, which must wait until the frame and views have been
        // given the bitmaps.
        for (CBitmap* b : {bg, strip, back, handle, track, sliderHandle}) b->forget();
        frame = f;
        return true;
    }
    std::vector<CAnimKnob*> knobs;
};

struct Bench {
    // Declared before editor, whose initialiser takes its address.
    vst2::AudioEffectX effect{nullptr, 1, 10};
    BenchEditor* editor = new BenchEditor(&effect);  // owned by the effect
    intptr_t request(int r) { return editor->vendorSpecific(kKitHeadlessCode, r, nullptr, 0); }
};

// One effect and editor serve every iteration, so creating them is not timed; closing is, as
// timeClose keeps its default.
void BM_KitOpenAndFirstDraw(benchmark::State& state) {
    Bench b;
    bench::runOpenAndFirstDraw(
        state, [&b] { return b.request(kKitHeadlessOpen); },
        [&b] {
            b.editor->idle();
            benchmark::DoNotOptimize(b.editor->getFrame());
        },
        [&b] { b.request(kKitHeadlessClose); });
}

void BM_KitIdleOneDirtyControl(benchmark::State& state) {
    Bench b;
    if (b.request(kKitHeadlessOpen) != 1) {
        state.SkipWithError("editor did not open");
        return;
    }
    // The full first picture is drawn here, outside the timed loop.
    b.editor->idle();
    CAnimKnob* knob = b.editor->knobs[3];
    float v = 0.0f;
    for (auto _ : state) {
        // Goes 1, 0, 1 and so on, so each pass gives the knob a new value, the first from 0.3.
        v = v > 0.5f ? 0.0f : 1.0f;
        knob->setValue(v);
        b.editor->postUpdate();
        b.editor->idle();
    }
    b.request(kKitHeadlessClose);
}

BENCHMARK(BM_KitOpenAndFirstDraw)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_KitIdleOneDirtyControl)->Unit(benchmark::kMicrosecond);

}  // namespace
