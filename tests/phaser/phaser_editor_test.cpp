// The phaser editor, headless. In process (an AVarnEdit built here, driven
// through its own dispatcher) where the test reads what the controls and
// displays hold; through the built library (dlopen) where only what a host
// sees counts: the descriptor, the picture, the automation calls, threads
// and the editor's lifetime.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include <cairo.h>

#include "avarn_resources.h"
#include "avarnedit.h"
#include "avarneditor.h"
#include "editor_fixture.h"
#include "kit.h"
#include "vsthost.h"

// The library-wide out-of-memory flag the entry point keeps; the effect
// built here in process has its own.
namespace vst2 {
std::atomic<bool> oome{false};
}

namespace {

using namespace avarn;

// --- In process ------------------------------------------------------------------

std::vector<host::Automation>& automations() {
    static std::vector<host::Automation> a;
    return a;
}

intptr_t callback(vst2::AEffect*, int32_t opcode, int32_t index, intptr_t, void*, float opt) {
    if (opcode == vst2::audioMasterVersion) return host::kHostVstVersion;
    if (opcode == vst2::audioMasterAutomate) automations().push_back({index, opt});
    return 0;
}

CPoint centreOf(const Box& b) { return CPoint((b.left + b.right) / 2, (b.top + b.bottom) / 2); }

const KnobPlace& knobPlace(long tag) {
    for (const KnobPlace& k : kKnobs)
        if (k.tag == tag) return k;
    ADD_FAILURE() << "no knob for tag " << tag;
    return kKnobs[0];
}

// The point at radius `r` from the knob's centre that points at `v`.
CPoint knobPoint(const Box& knob, float v, double r = 11.0) {
    const double a = (225.0 + 270.0 * v) * 3.14159265358979323846 / 180.0;
    const double cx = knob.left + knob.width() / 2.0, cy = knob.top + knob.height() / 2.0;
    return CPoint(static_cast<long>(std::floor(cx + r * std::sin(a))),
                  static_cast<long>(std::floor(cy - r * std::cos(a))));
}

std::string format(const char* f, double v) {
    char s[64];
    std::snprintf(s, sizeof s, f, v);
    return s;
}

class Editor : public ::testing::Test {
protected:
    void SetUp() override {
        automations().clear();
        fx = new AVarnEdit(callback);
        ed = dynamic_cast<AVarnEditor*>(fx->getEditor());
        ASSERT_NE(nullptr, ed);
    }
    void TearDown() override { delete fx; }

    intptr_t dispatch(int32_t opcode, int32_t index = 0, intptr_t value = 0, void* ptr = nullptr) {
        vst2::AEffect* e = fx->getAeffect();
        return e->dispatcher(e, opcode, index, value, ptr, 0.0f);
    }
    intptr_t headless(int request, void* ptr = nullptr) {
        return dispatch(vst2::effVendorSpecific, kKitHeadlessCode, request, ptr);
    }
    // Through the descriptor, as a host sets a parameter.
    void hostSet(int32_t index, float value) { fx->getAeffect()->setParameter(fx->getAeffect(), index, value); }
    std::string hostDisplay(int32_t index) {
        char text[256] = {};
        dispatch(vst2::effGetParamDisplay, index, 0, text);
        std::string s = text;
        s.erase(0, s.find_first_not_of(' '));
        s.erase(s.find_last_not_of(' ') + 1);
        return s;
    }
    int stages() { return std::atoi(hostDisplay(kTagStages).c_str()); }

    void open() {
        ASSERT_EQ(1, headless(kKitHeadlessOpen));
        idle();
    }
    void close() { ASSERT_EQ(1, headless(kKitHeadlessClose)); }
    void idle() { dispatch(vst2::effEditIdle); }

    void play(const std::vector<KitPointerSample>& samples) {
        KitPointerScript script = {static_cast<int32_t>(samples.size()), samples.data()};
        ASSERT_EQ(1, headless(kKitHeadlessPointer, &script));
    }
    void click(CPoint p) { play({{static_cast<int32_t>(p.h), static_cast<int32_t>(p.v), kKitLeftButton},
                                 {static_cast<int32_t>(p.h), static_cast<int32_t>(p.v), 0}}); }
    void drag(CPoint from, CPoint to) {
        const int32_t x0 = static_cast<int32_t>(from.h), y0 = static_cast<int32_t>(from.v);
        const int32_t x1 = static_cast<int32_t>(to.h), y1 = static_cast<int32_t>(to.v);
        play({{x0, y0, kKitLeftButton}, {(x0 + x1) / 2, (y0 + y1) / 2, kKitLeftButton}, {x1, y1, kKitLeftButton},
              {x1, y1, 0}});
    }

    CFrame* frame() { return ed->getFrame(); }
    // The control of `tag` (displays have no tag of their own and are not counted).
    template <class T = CControl>
    T* control(long tag) {
        for (long i = 0; frame() && i < frame()->getNbViews(); ++i) {
            CView* v = frame()->getView(i);
            if (dynamic_cast<CParamDisplay*>(v)) continue;
            CControl* c = dynamic_cast<CControl*>(v);
            if (c && c->getTag() == tag) return dynamic_cast<T*>(c);
        }
        ADD_FAILURE() << "no control with tag " << tag;
        return nullptr;
    }
    CParamDisplay* display(const Box& b) {
        for (long i = 0; frame() && i < frame()->getNbViews(); ++i) {
            auto* d = dynamic_cast<CParamDisplay*>(frame()->getView(i));
            if (d && d->getSize() == CRect(b.left, b.top, b.right, b.bottom)) return d;
        }
        ADD_FAILURE() << "no display at " << b.left << "," << b.top;
        return nullptr;
    }
    std::string text(const Box& b) {
        CParamDisplay* d = display(b);
        if (!d) return "";
        char s[256];
        d->getString(s);
        return s;
    }
    std::string knobText(long tag) { return text(knobPlace(tag).display); }
    std::string stageText() { return text(kStageDisplay); }

    AVarnEdit* fx = nullptr;
    AVarnEditor* ed = nullptr;
};

TEST(PhaserEditorTexts, Conversions) {
    struct Case {
        void (*convert)(float, char*);
        float value;
        const char* text;
    };
    const Case cases[] = {
        {ConvertMs, 0.004f, "4"},        {ConvertMs, 0.4f, "400"},       {ConvertMs, 0.0f, "0"},
        {ConvertMs, 0.0999f, "99"},      {ConvertMs, 0.01f, "10"},       {ConvertMs, 1.0f, "1000"},
        {Convert3Comma, 0.0866f, "0.087"}, {Convert3Comma, 0.0f, "0.000"}, {Convert3Comma, 10.0f, "10.000"},
        {Convert3Comma, 0.9f, "0.900"},  {ConvertDist, 7.5129f, "7.51"}, {ConvertDist, 20.0f, "20.00"},
        {ConvertDist, 0.0f, "0.00"},     {ConvertStage, 0.0f, "3"},      {ConvertStage, 0.5f, "13"},
        {ConvertStage, 1.0f, "23"},      {ConvertStage, 0.47826087f, "13"}, {ConvertStage, 0.024f, "3"},
        {ConvertStage, 0.026f, "4"},
    };
    for (const Case& c : cases) {
        char s[256] = {};
        c.convert(c.value, s);
        EXPECT_STREQ(c.text, s) << "value " << c.value;
    }
}

TEST_F(Editor, RectangleAndFreshDisplays) {
    vst2::ERect* r = nullptr;
    ASSERT_EQ(1, dispatch(vst2::effEditGetRect, 0, 0, &r));
    ASSERT_NE(nullptr, r);
    EXPECT_EQ(0, r->top);
    EXPECT_EQ(0, r->left);
    EXPECT_EQ(333, r->bottom);
    EXPECT_EQ(500, r->right);
    EXPECT_EQ(vst2::fourCC("AVPE"), fx->getAeffect()->uniqueID);

    open();
    EXPECT_EQ("13", stageText());
    EXPECT_EQ("4", knobText(kTagAttack));
    EXPECT_EQ("10", knobText(kTagRelease));
    EXPECT_EQ("0.087", knobText(kTagFreq));
    EXPECT_EQ("0.000", knobText(kTagMinEnv));
    EXPECT_EQ("1.000", knobText(kTagMaxEnv));
    EXPECT_EQ("0.50", knobText(kTagStereo));
    EXPECT_EQ("0.000", knobText(kTagMinFreq));
    EXPECT_EQ("0.900", knobText(kTagMaxFreq));
    EXPECT_EQ("0.70", knobText(kTagFeedback));
    // The drive display and the host's text of Distortion show one drive.
    EXPECT_EQ("7.51", knobText(kTagDist));
    EXPECT_NEAR(std::atof(hostDisplay(kTagDist).c_str()), std::atof(knobText(kTagDist).c_str()), 0.005);
    // Every knob, slider and the extend button start at the effect's values.
    for (const KnobPlace& k : kKnobs)
        EXPECT_EQ(fx->getParameter(static_cast<int32_t>(k.tag)), control(k.tag)->getValue()) << k.tag;
    for (const SliderPlace& s : kSliders)
        EXPECT_EQ(fx->getParameter(static_cast<int32_t>(s.tag)), control(s.tag)->getValue()) << s.tag;
    EXPECT_EQ(0.0f, control(kTagExtend)->getValue());
    EXPECT_EQ(0.0f, control(kTagStepUp)->getValue());
    EXPECT_EQ(0.0f, control(kTagStepDown)->getValue());
}

// Every control where the layout puts it, in the order the editor makes
// them, with its tag, pictures and settings.
TEST_F(Editor, ControlsLayout) {
    open();
    ASSERT_EQ(28, frame()->getNbViews());
    EXPECT_EQ(kBackgroundId, frame()->getBackground()->getResourceId());
    long i = 0;
    auto next = [&] { return frame()->getView(i++); };
    for (const SliderPlace& s : kSliders) {
        auto* slider = dynamic_cast<CVerticalSlider*>(next());
        ASSERT_NE(nullptr, slider);
        EXPECT_EQ(s.tag, slider->getTag());
        EXPECT_EQ(CRect(s.track.left, s.track.top, s.track.right, s.track.bottom), slider->getSize());
        EXPECT_EQ(kBottom, slider->getStyle());
        EXPECT_EQ(CPoint(1, 0), slider->getOffsetHandle());
        EXPECT_EQ(kSliderBackId, slider->getBackground()->getResourceId());
        // The handle's top runs from 67 (value 1) to 291 (value 0).
        EXPECT_EQ(CRect(s.track.left + 1, 67, s.track.left + 18, 77), slider->handleRect(1.0f));
        EXPECT_EQ(CRect(s.track.left + 1, 291, s.track.left + 18, 301), slider->handleRect(0.0f));
        EXPECT_EQ(ed, slider->getListener());
    }
    for (const KnobPlace& k : kKnobs) {
        auto* knob = dynamic_cast<CKnob*>(next());
        ASSERT_NE(nullptr, knob);
        EXPECT_EQ(k.tag, knob->getTag());
        EXPECT_EQ(CRect(k.knob.left, k.knob.top, k.knob.right, k.knob.bottom), knob->getSize());
        EXPECT_EQ(kKnobBackId, knob->getBackground()->getResourceId());
        EXPECT_EQ(ed, knob->getListener());
        auto* d = dynamic_cast<CParamDisplay*>(next());
        ASSERT_NE(nullptr, d);
        EXPECT_EQ(CRect(k.display.left, k.display.top, k.display.right, k.display.bottom), d->getSize());
        EXPECT_EQ(nullptr, d->getListener());
        EXPECT_EQ(kFontSmall, d->getFont());
        EXPECT_EQ((CColor{20, 20, 20, 0}), d->getFontColor());
        EXPECT_EQ((CColor{140, 140, 140, 0}), d->getBackColor());
        EXPECT_EQ((CColor{140, 140, 140, 0}), d->getFrameColor());
        EXPECT_EQ(nullptr, d->getBackground());
    }
    auto* up = dynamic_cast<CKickButton*>(next());
    ASSERT_NE(nullptr, up);
    EXPECT_EQ(kTagStepUp, up->getTag());
    EXPECT_EQ(CRect(336, 253, 357, 270), up->getSize());
    EXPECT_EQ(kStepUpId, up->getBackground()->getResourceId());
    auto* down = dynamic_cast<CKickButton*>(next());
    ASSERT_NE(nullptr, down);
    EXPECT_EQ(kTagStepDown, down->getTag());
    EXPECT_EQ(CRect(336, 294, 357, 311), down->getSize());
    EXPECT_EQ(kStepDownId, down->getBackground()->getResourceId());
    auto* stage = dynamic_cast<CParamDisplay*>(next());
    ASSERT_NE(nullptr, stage);
    EXPECT_EQ(CRect(325, 275, 367, 288), stage->getSize());
    EXPECT_EQ(kFontSmall, stage->getFont());
    auto* extend = dynamic_cast<COnOffButton*>(next());
    ASSERT_NE(nullptr, extend);
    EXPECT_EQ(kTagExtend, extend->getTag());
    EXPECT_EQ(CRect(265, 294, 279, 308), extend->getSize());
    EXPECT_EQ(kExtendId, extend->getBackground()->getResourceId());
    auto* info = dynamic_cast<CSplashScreen*>(next());
    ASSERT_NE(nullptr, info);
    EXPECT_EQ(kTagInfo, info->getTag());
    EXPECT_EQ(CRect(446, 5, 487, 23), info->getSize());
    EXPECT_EQ(kSplashId, info->getBackground()->getResourceId());
    // Shown, the picture covers 50, 50 to 369, 220.
    click(CPoint(466, 14));
    EXPECT_TRUE(info->isShown());
    EXPECT_EQ(CRect(50, 50, 369, 220), info->drawRect());
}

// Each knob, dragged round in circular mode, sets its parameter through
// the host's automation and its display follows the effect.
TEST_F(Editor, KnobDragsSetTheirParameterAndDisplay) {
    open();
    EXPECT_EQ(kCircularMode, ed->getKnobMode());
    for (float target : {0.8f, 0.2f}) {
        for (const KnobPlace& k : kKnobs) {
            SCOPED_TRACE("tag " + std::to_string(k.tag) + " to " + std::to_string(target));
            automations().clear();
            const int32_t tag = static_cast<int32_t>(k.tag);
            drag(centreOf(k.knob), knobPoint(k.knob, target));
            const float v = fx->getParameter(tag);
            EXPECT_NEAR(target, v, 0.02f);
            ASSERT_FALSE(automations().empty());
            EXPECT_EQ(tag, automations().back().index);
            EXPECT_EQ(v, automations().back().value);
            EXPECT_EQ(v, control(k.tag)->getValue());
            const std::string shown = knobText(k.tag);
            switch (k.tag) {
                case kTagAttack:
                    EXPECT_EQ(std::to_string(static_cast<int>(v * 0.4f * 1000.0f)), shown);
                    break;
                case kTagRelease:
                    EXPECT_EQ(std::to_string(static_cast<int>(v * 1000.0f)), shown);
                    break;
                case kTagFreq:  // the LFO rate in Hz, as the host's text has it
                case kTagDist:  // the drive, as the host's text has it
                    EXPECT_NEAR(std::atof(hostDisplay(tag).c_str()), std::atof(shown.c_str()),
                                k.tag == kTagFreq ? 0.0005 : 0.005);
                    break;
                case kTagStereo:
                case kTagFeedback:
                    EXPECT_EQ(format("%2.2f", v), shown);
                    break;
                default:
                    EXPECT_EQ(format("%2.3f", v), shown);
                    break;
            }
        }
    }
}

// Sliders: 1 at the top, 0 at the bottom; a press beside the handle brings
// the handle's centre to the pointer.
TEST_F(Editor, SlidersRunFromBottomToTop) {
    open();
    for (const SliderPlace& s : kSliders) {
        SCOPED_TRACE("tag " + std::to_string(s.tag));
        const long x = (s.track.left + s.track.right) / 2;
        const int32_t tag = static_cast<int32_t>(s.tag);
        for (auto [y, expected] : {std::pair<long, float>{72, 1.0f}, {296, 0.0f}, {184, 0.5f}}) {
            automations().clear();
            click(CPoint(x, y));
            EXPECT_FLOAT_EQ(expected, fx->getParameter(tag)) << "y " << y;
            ASSERT_FALSE(automations().empty());
            EXPECT_EQ(tag, automations().back().index);
            EXPECT_EQ(expected, control(s.tag)->getValue());
        }
        auto* slider = control<CVerticalSlider>(s.tag);
        ASSERT_NE(nullptr, slider);
        hostSet(tag, 1.0f);
        EXPECT_EQ(67, slider->handleRect(slider->getValue()).top);
        hostSet(tag, 0.0f);
        EXPECT_EQ(291, slider->handleRect(slider->getValue()).top);
    }
}

// Switching Extend on multiplies the Frequency display by five; the knob
// stays where it was.
TEST_F(Editor, ExtendMultipliesTheRateDisplayByFive) {
    open();
    CParamDisplay* rate = display(knobPlace(kTagFreq).display);
    ASSERT_NE(nullptr, rate);
    const float before = rate->getValue();
    const float knob = control(kTagFreq)->getValue();
    EXPECT_EQ("0.087", knobText(kTagFreq));
    click(CPoint(272, 301));
    EXPECT_EQ(1.0f, fx->getParameter(kTagExtend));
    EXPECT_EQ("on", hostDisplay(kTagExtend));
    EXPECT_EQ(1.0f, control(kTagExtend)->getValue());
    EXPECT_NEAR(5.0, static_cast<double>(rate->getValue()) / before, 1e-5);
    EXPECT_EQ("0.433", knobText(kTagFreq));
    EXPECT_EQ(knob, control(kTagFreq)->getValue());
    click(CPoint(272, 301));
    EXPECT_EQ(0.0f, fx->getParameter(kTagExtend));
    EXPECT_EQ(before, rate->getValue());
}

// One click on a step button steps the count once, on the press, through
// the effect's own setParameter: the display and the host's value follow,
// and the host hears no automation. At the ends nothing changes, but the
// button still shows pressed and released.
TEST_F(Editor, StepButtonsStepOncePerClick) {
    struct Case {
        int start;
        long tag;
        int expected;
    };
    const Case cases[] = {{13, kTagStepUp, 14}, {13, kTagStepDown, 12}, {22, kTagStepUp, 23},
                          {23, kTagStepUp, 23}, {4, kTagStepDown, 3},    {3, kTagStepDown, 3}};
    open();
    for (const Case& c : cases) {
        SCOPED_TRACE("from " + std::to_string(c.start) + (c.tag == kTagStepUp ? " up" : " down"));
        hostSet(kTagStages, static_cast<float>((c.start - 3) / 20.0));
        idle();
        ASSERT_EQ(c.start, stages());
        automations().clear();
        const CPoint at = c.tag == kTagStepUp ? CPoint(346, 261) : CPoint(346, 302);
        click(at);
        EXPECT_EQ(c.expected, stages());
        EXPECT_FLOAT_EQ(static_cast<float>((c.expected - 3) / 20.0), fx->getParameter(kTagStages));
        EXPECT_EQ(std::to_string(c.expected), stageText());
        EXPECT_TRUE(automations().empty()) << "a step is not automation";
        EXPECT_EQ(0.0f, control(c.tag)->getValue()) << "released again";
        EXPECT_FALSE(ed->stepUpHeld());
        EXPECT_FALSE(ed->stepDownHeld());
    }
}

// The step button's two calls run at once, in order: a press and a release
// with no idle between them step exactly once, and the button shows pressed
// in between.
TEST_F(Editor, PressAndReleaseWithNoIdleBetweenStepOnce) {
    open();
    auto* up = control<CKickButton>(kTagStepUp);
    auto* down = control<CKickButton>(kTagStepDown);
    ASSERT_TRUE(up && down);
    CDrawContext* ctx = frame()->getContext();
    for (int round = 0; round < 3; ++round) {
        up->setValue(1.0f);
        ed->valueChanged(ctx, up);
        EXPECT_EQ(14 + round, stages());
        EXPECT_EQ(std::to_string(14 + round), stageText()) << "shown at once";
        EXPECT_EQ(1.0f, up->getValue()) << "shown pressed";
        up->setValue(0.0f);
        ed->valueChanged(ctx, up);
        EXPECT_EQ(14 + round, stages());
        EXPECT_EQ(0.0f, up->getValue());
    }
    down->setValue(1.0f);
    ed->valueChanged(ctx, down);
    down->setValue(0.0f);
    ed->valueChanged(ctx, down);
    idle();
    idle();
    EXPECT_EQ(15, stages());
    EXPECT_EQ("15", stageText());
    EXPECT_EQ(0.0f, down->getValue());
    EXPECT_TRUE(automations().empty());
}

// The step flags belong to the editor, not to its window: a press seen
// before a close is still awaiting its release after the next open.
TEST_F(Editor, StepFlagsSurviveCloseAndReopen) {
    open();
    fx->setParameter(kTagStepUp, 0.0f);  // the press, on the window thread
    EXPECT_EQ(14, stages());
    EXPECT_TRUE(ed->stepUpHeld());
    close();
    EXPECT_TRUE(ed->stepUpHeld());
    open();
    EXPECT_TRUE(ed->stepUpHeld());
    EXPECT_EQ("14", stageText());
    fx->setParameter(kTagStepUp, 0.0f);  // its release: no step
    EXPECT_EQ(14, stages());
    EXPECT_FALSE(ed->stepUpHeld());
    click(CPoint(346, 261));
    EXPECT_EQ(15, stages());
}

// A change on another thread is only recorded; the next idle shows it. While
// closed nothing is kept, not even a step; reopening shows the current values.
TEST_F(Editor, HostThreadChangesShowAtIdleAndLeaveNoTraceWhileClosed) {
    open();
    std::thread([&] { hostSet(kTagAttack, 0.5f); }).join();
    EXPECT_EQ("4", knobText(kTagAttack)) << "not before the idle";
    idle();
    EXPECT_EQ("200", knobText(kTagAttack));
    EXPECT_EQ(0.5f, control(kTagAttack)->getValue());
    std::thread([&] { hostSet(kTagStepUp, 0.0f); }).join();
    idle();
    EXPECT_EQ(14, stages()) << "a host's index 16 steps like the button";
    EXPECT_EQ("14", stageText());
    fx->setParameter(kTagStepUp, 0.0f);  // the matching release
    EXPECT_EQ(14, stages());

    close();
    std::thread([&] {
        hostSet(kTagRelease, 0.25f);
        hostSet(kTagStepUp, 0.0f);
        hostSet(kTagStages, 0.0f);
    }).join();
    EXPECT_FALSE(ed->stepUpHeld());
    open();
    idle();
    EXPECT_EQ(3, stages()) << "the step sent while closed left no trace";
    EXPECT_EQ("3", stageText());
    EXPECT_EQ("250", knobText(kTagRelease));
    EXPECT_FALSE(ed->stepUpHeld());
}

// A program change moves every control to the program's values.
TEST_F(Editor, ProgramChangeMovesTheControls) {
    open();
    click(CPoint(272, 301));  // extend on, in program 0
    hostSet(kTagStages, 1.0f);
    hostSet(kTagGain, 0.25f);
    idle();
    EXPECT_EQ("23", stageText());
    dispatch(vst2::effSetProgram, 0, 4);
    idle();
    EXPECT_EQ("13", stageText());
    EXPECT_EQ(0.0f, control(kTagExtend)->getValue());
    EXPECT_EQ(0.5f, control(kTagGain)->getValue());
    EXPECT_EQ("0.087", knobText(kTagFreq));
    dispatch(vst2::effSetProgram, 0, 0);
    idle();
    EXPECT_EQ("23", stageText());
    EXPECT_EQ(1.0f, control(kTagExtend)->getValue());
    EXPECT_EQ(0.25f, control(kTagGain)->getValue());
    EXPECT_EQ("0.433", knobText(kTagFreq));
}

// The stage display always shows the count the effect uses, whatever value
// the host sends.
TEST_F(Editor, StageDisplayShowsTheCountInUse) {
    open();
    for (int i = 0; i <= 200; ++i) {
        const float v = static_cast<float>(i) / 200.0f;
        hostSet(kTagStages, v);
        idle();
        ASSERT_EQ(std::to_string(stages()), stageText()) << "value " << v;
    }
}

TEST_F(Editor, InformationPictureShowsAndHides) {
    open();
    auto* info = control<CSplashScreen>(kTagInfo);
    ASSERT_NE(nullptr, info);
    click(CPoint(466, 14));
    EXPECT_TRUE(info->isShown());
    click(CPoint(200, 150));  // anywhere on the picture
    EXPECT_FALSE(info->isShown());
    click(CPoint(466, 14));
    EXPECT_TRUE(info->isShown());
    hostSet(kTagInfo, 0.0f);  // index 400 hides it
    idle();
    EXPECT_FALSE(info->isShown());
    EXPECT_TRUE(automations().empty());
}

TEST_F(Editor, CloseReleasesThePicturesItLoaded) {
    open();
    CBitmap* knob = control(kTagAttack)->getBackground();
    ASSERT_NE(nullptr, knob);
    // The ten knobs and the editor hold the knob picture.
    EXPECT_EQ(11, knob->getNbReference());
    knob->remember();  // kept alive here to look at after the close
    close();
    EXPECT_EQ(1, knob->getNbReference());
    knob->forget();
    EXPECT_EQ(nullptr, frame());
    ed->close();  // again: nothing to do
    EXPECT_EQ(nullptr, frame());
    open();  // and again from scratch
    EXPECT_EQ("13", stageText());
}

// --- The pictures ------------------------------------------------------------------

struct Pixels {
    explicit Pixels(long id) : bitmap(new CBitmap(id)) {
        cairo_surface_t* s = bitmap->getSurface();
        EXPECT_NE(nullptr, s) << "picture " << id;
        if (!s) return;
        cairo_surface_flush(s);
        data = cairo_image_surface_get_data(s);
        stride = cairo_image_surface_get_stride(s);
    }
    ~Pixels() { bitmap->forget(); }
    uint32_t at(long x, long y) const {
        uint32_t p;
        std::memcpy(&p, data + y * stride + x * 4, 4);
        return p & 0xffffff;
    }
    CBitmap* bitmap;
    const unsigned char* data = nullptr;
    int stride = 0;
};

int channelDiff(uint32_t a, uint32_t b) {
    int d = 0;
    for (int shift : {0, 8, 16}) d = std::max(d, std::abs(static_cast<int>((a >> shift) & 0xff) - static_cast<int>((b >> shift) & 0xff)));
    return d;
}

// Every picture has the size the layout gives; the handles are pure white
// (see-through) only where they are meant to be.
TEST(PhaserArt, SizesAndSeeThroughHandles) {
    const struct {
        long id;
        int w, h;
    } sizes[] = {{kBackgroundId, 500, 333}, {kKnobBackId, 27, 27},  {kKnobHandleId, 7, 7},     {kStepDownId, 21, 34},
                 {kExtendId, 14, 28},       {kStepUpId, 21, 34},    {kSliderBackId, 19, 243}, {kSliderHandleId, 17, 10},
                 {kSplashId, 319, 170}};
    for (const auto& c : sizes) {
        Pixels p(c.id);
        EXPECT_EQ(c.w, p.bitmap->getWidth()) << c.id;
        EXPECT_EQ(c.h, p.bitmap->getHeight()) << c.id;
    }
    {
        // The knob pointer: a round dot, see-through around it.
        Pixels p(kKnobHandleId);
        for (long y = 0; y < 7; ++y)
            for (long x = 0; x < 7; ++x) {
                const double r = std::hypot(x + 0.5 - 3.5, y + 0.5 - 3.5);
                if (r < 2.2) {
                    EXPECT_NE(0xffffffu, p.at(x, y)) << x << "," << y;
                }
                if (r > 3.4) {
                    EXPECT_EQ(0xffffffu, p.at(x, y)) << x << "," << y;
                }
            }
    }
    {
        // The slider cap: its four corner pixels only.
        Pixels p(kSliderHandleId);
        for (long y = 0; y < 10; ++y)
            for (long x = 0; x < 17; ++x) {
                const bool corner = (x == 0 || x == 16) && (y == 0 || y == 9);
                EXPECT_EQ(corner, p.at(x, y) == 0xffffffu) << x << "," << y;
            }
    }
}

// Each control's picture in its resting state is what the panel shows under
// it, so no seam shows around a knob, a track or a button. JPEG leaves a few
// levels of difference (about 3 on average, never above 13 here); a picture
// one pixel off or on another plate colour shows far more.
TEST(PhaserArt, ControlPicturesMatchThePanelUnderThem) {
    Pixels panel(kBackgroundId);
    auto compare = [&](long id, long left, long top, long w, long h) {
        Pixels p(id);
        int worst = 0;
        double sum = 0;
        for (long y = 0; y < h; ++y)
            for (long x = 0; x < w; ++x) {
                const int d = channelDiff(p.at(x, y), panel.at(left + x, top + y));
                worst = std::max(worst, d);
                sum += d;
            }
        EXPECT_LT(sum / static_cast<double>(w * h), 6.0) << "picture " << id << " at " << left << "," << top;
        EXPECT_LT(worst, 24) << "picture " << id << " at " << left << "," << top;
    };
    for (const KnobPlace& k : kKnobs) compare(kKnobBackId, k.knob.left, k.knob.top, kKnobSize, kKnobSize);
    for (const SliderPlace& s : kSliders) compare(kSliderBackId, s.track.left, s.track.top, kSliderWidth, kSliderHeight);
    compare(kStepUpId, kStepUpLeft, kStepUpTop, kStepWidth, kStepFrameHeight);
    compare(kStepDownId, kStepDownLeft, kStepDownTop, kStepWidth, kStepFrameHeight);
    compare(kExtendId, kExtendLeft, kExtendTop, kExtendSize, kExtendSize);
}

// --- Through the built library ---------------------------------------------------

using testing_support::headless;
using testing_support::Picture;
using testing_support::Rgb;

// The library stays loaded until the process ends.
std::unique_ptr<host::Plugin> loadPhaser() {
    return testing_support::loadEditorPlugin(testing_support::pluginPath("VarnPhaser"));
}

Picture render(host::Plugin& p) { return testing_support::render(p, kWidth, kHeight); }

void clickOn(host::Plugin& p, int x, int y) { ASSERT_TRUE(testing_support::click(p, x, y)); }

TEST(PhaserEditorPlugin, DescriptorAndEditorRectangle) {
    auto p = loadPhaser();
    ASSERT_TRUE(p);
    EXPECT_EQ(vst2::fourCC("AVPE"), p->effect()->uniqueID);
    EXPECT_TRUE(testing_support::editorRectangleIs(*p, kWidth, kHeight));
}

// What the picture shows: the slider cap at its two ends, the knob pointer,
// the step button pressed, the extend light and the information picture.
TEST(PhaserEditorPlugin, PictureFollowsTheControls) {
    auto p = loadPhaser();
    ASSERT_TRUE(p);
    ASSERT_EQ(1, headless(*p, kKitHeadlessOpen));
    const Rgb accent = {255, 158, 54};  // the cap's centre line
    p->setParameter(kTagGain, 1.0f);
    p->dispatch(vst2::effEditIdle);
    EXPECT_EQ(accent, render(*p).at(465, 67 + 4));
    p->setParameter(kTagGain, 0.0f);
    p->dispatch(vst2::effEditIdle);
    Picture low = render(*p);
    EXPECT_EQ(accent, low.at(465, 291 + 4));
    EXPECT_NE(accent, low.at(465, 67 + 4));

    // The pointer of the Stereo knob (value 0.5) stands straight up.
    Picture pic = render(*p);
    const auto dot = pic.at(150 + 3, 226 + 3);
    EXPECT_GT(dot.r, 200);
    EXPECT_LT(dot.b, 150);
    p->setParameter(kTagStereo, 1.0f);
    p->dispatch(vst2::effEditIdle);
    EXPECT_NE(dot, render(*p).at(150 + 3, 226 + 3)) << "the pointer moved away";

    // The extend light, off and on.
    const auto off = render(*p).at(272, 301);
    clickOn(*p, 272, 301);
    const auto on = render(*p).at(272, 301);
    EXPECT_GT(on.r + on.g, off.r + off.g + 150) << "lit";
    EXPECT_EQ(1.0f, p->getParameter(kTagExtend));
    ASSERT_EQ(1u, p->automations.size());
    EXPECT_EQ(kTagExtend, p->automations[0].index);

    // The information picture over the panel, and gone again.
    const auto under = render(*p).at(100, 200);
    clickOn(*p, 466, 14);
    EXPECT_NE(under, render(*p).at(100, 200));
    clickOn(*p, 100, 200);
    EXPECT_EQ(under, render(*p).at(100, 200));
    EXPECT_EQ(1, headless(*p, kKitHeadlessClose));
}

TEST(PhaserEditorPlugin, StepFlagsSurviveCloseAndReopen) {
    auto p = loadPhaser();
    ASSERT_TRUE(p);
    auto count = [&] { return std::atoi(host::trim(p->paramDisplay(kTagStages)).c_str()); };
    ASSERT_EQ(1, headless(*p, kKitHeadlessOpen));
    clickOn(*p, 346, 261);
    EXPECT_EQ(14, count());
    p->setParameter(kTagStepUp, 0.0f);  // a press with no release, from this (window) thread
    EXPECT_EQ(15, count());
    ASSERT_EQ(1, headless(*p, kKitHeadlessClose));
    ASSERT_EQ(1, headless(*p, kKitHeadlessOpen));
    p->setParameter(kTagStepUp, 0.0f);  // the release it was waiting for
    EXPECT_EQ(15, count());
    clickOn(*p, 346, 261);
    EXPECT_EQ(16, count());
    EXPECT_TRUE(p->automations.empty());
    ASSERT_EQ(1, headless(*p, kKitHeadlessClose));
}

// A host thread sets parameters nonstop while the window thread opens,
// idles and closes the editor a thousand times: the host thread touches no
// control and no frame (ThreadSanitizer sees no race), and the editor opened
// afterwards shows the effect's values.
TEST(PhaserEditorThreads, HostThreadSetsParametersWhileTheEditorOpensAndCloses) {
    auto p = loadPhaser();
    ASSERT_TRUE(p);
    // Every parameter, and the information area's index beyond them.
    const int32_t indexes[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, kTagInfo};
    ASSERT_TRUE(testing_support::cycleEditorWhileAHostThreadSets(
        *p, 1000, [&](uint32_t n) { p->setParameter(indexes[n % 16], static_cast<float>(n % 100) / 99.0f); },
        [&](int i) {
            if (i % 100 == 0) clickOn(*p, 346, 261);  // the editor sets parameters too
        }));
    p->setParameter(kTagGain, 1.0f);
    ASSERT_EQ(1, headless(*p, kKitHeadlessOpen));
    EXPECT_EQ((Rgb{255, 158, 54}), render(*p).at(465, 67 + 4));
    ASSERT_EQ(1, headless(*p, kKitHeadlessClose));
}

// Closing the plug-in with the editor open closes the editor first
// (AddressSanitizer sees no use after free and no leak).
TEST(PhaserEditorPlugin, ClosingThePluginWithTheEditorOpen) {
    for (int i = 0; i < 3; ++i) {
        auto p = loadPhaser();
        ASSERT_TRUE(p);
        ASSERT_EQ(1, headless(*p, kKitHeadlessOpen));
        clickOn(*p, 466, 14);  // with the information picture up, too
        p->setParameter(kTagAttack, 0.5f);
        p->close();
        EXPECT_EQ(nullptr, p->effect());
    }
}

}  // namespace
