// The waveshaper editor as a host meets it: build/vst/Vitrane.so loaded
// through its entry point, the editor opened headless through the
// dispatcher, pointer gestures scripted sample by sample, the picture read
// back, and the audio and the chunk checked against what the gestures did.
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "plugin_fixture.h"
#include "vitrane_editor_support.h"

namespace {

using namespace vitrane_test;
using testing_support::loadPlugin;
using waveshaper::Point;

std::unique_ptr<host::Plugin> openEditor() {
    auto p = loadPlugin("Vitrane");
    if (p) {
        EXPECT_EQ(1, headless(*p, kKitHeadlessOpen));
    }
    return p;
}

// The offscreen picture of the curve view, as the window shows it.
Rgb viewPixel(const Picture& window, int ox, int oy) {
    return window.at(vitrane::kShaperLeft + ox, vitrane::kShaperTop + oy);
}

// --- Picture -----------------------------------------------------------------------

TEST(VitraneEditor, RectangleAndOpenState) {
    auto p = loadPlugin("Vitrane");
    ASSERT_TRUE(p);
    EXPECT_TRUE(testing_support::editorRectangleIs(*p, kW, kH));
    ASSERT_EQ(1, headless(*p, kKitHeadlessOpen));
    EXPECT_EQ(0, headless(*p, kKitHeadlessOpen));  // already open
    // Opening changes no parameter and tells the host nothing.
    render(*p);
    EXPECT_TRUE(p->automations.empty());
    EXPECT_EQ(1, headless(*p, kKitHeadlessClose));
}

// The default curve is a one-pixel white line from (11, 255) to (255, 11) of
// the offscreen picture, over the curve background, with a handle at each
// end whose see-through middle shows the line.
TEST(VitraneEditor, DefaultCurveIsAOnePixelWhiteLineOverTheBackground) {
    auto p = openEditor();
    ASSERT_TRUE(p);
    const Picture window = render(*p);
    const Picture background = committedPicture("138.jpg");
    const Picture handle = committedPicture("139.bmp");
    ASSERT_EQ(vitrane::kShaperSize, background.width);
    ASSERT_EQ(vitrane::kShaperHandleSize, handle.width);
    // The background itself has no pure white, so white is the curve.
    for (int y = 0; y < background.height; ++y)
        for (int x = 0; x < background.width; ++x) ASSERT_FALSE(background.at(x, y).white()) << x << "," << y;

    // The line shows through the see-through middle of both end handles.
    EXPECT_TRUE(viewPixel(window, 11, 255).white());
    EXPECT_TRUE(viewPixel(window, 255, 11).white());
    // Pixels under a visible part of an end handle.
    auto covered = [&handle](int x, int y) {
        for (const auto& c : {std::pair<int, int>{11, 255}, std::pair<int, int>{255, 11}}) {
            const int hx = x - c.first + 6, hy = y - c.second + 6;
            if (hx >= 0 && hx < 13 && hy >= 0 && hy < 13 && !handle.at(hx, hy).white()) return true;
        }
        return false;
    };
    int previousTop = -1, columns = 0;
    for (int x = 0; x < vitrane::kShaperSize; ++x) {
        int top = -1, bottom = -1, count = 0;
        bool hidden = false;
        for (int y = 0; y < vitrane::kShaperSize; ++y) {
            if (covered(x, y) && std::abs(x + y - 266) <= 1) hidden = true;
            if (!viewPixel(window, x, y).white()) continue;
            if (top < 0) top = y;
            bottom = y;
            ++count;
            // On the diagonal x + y = 266, give or take the truncation.
            EXPECT_LE(std::abs(x + y - 266), 1) << "stray white at " << x << "," << y;
        }
        if (x < 11 || x > 255) {
            EXPECT_EQ(0, count) << "column " << x;
            continue;
        }
        if (hidden) {  // partly under a handle's ring
            previousTop = -1;
            continue;
        }
        // One pixel thick: one or two touching pixels per column, and each
        // column joins the one before.
        ++columns;
        EXPECT_GE(count, 1) << "gap in column " << x;
        EXPECT_LE(count, 2) << "column " << x;
        EXPECT_EQ(count, bottom - top + 1) << "column " << x;
        if (previousTop >= 0) {
            EXPECT_LE(std::abs(bottom - previousTop), 1) << "column " << x;
        }
        previousTop = top;
    }
    EXPECT_GT(columns, 220);
    // Everywhere else the view shows its background exactly, except where
    // the handles are drawn: their visible pixels as they are.
    for (int y = 0; y < vitrane::kShaperSize; ++y)
        for (int x = 0; x < vitrane::kShaperSize; ++x) {
            const Rgb shown = viewPixel(window, x, y);
            if (shown.white()) continue;
            bool onHandle = false;
            for (const auto& c : {std::pair<int, int>{11, 255}, std::pair<int, int>{255, 11}}) {
                const int hx = x - c.first + 6, hy = y - c.second + 6;
                if (hx >= 0 && hx < 13 && hy >= 0 && hy < 13 && !handle.at(hx, hy).white()) {
                    EXPECT_EQ(handle.at(hx, hy), shown) << "handle pixel " << hx << "," << hy;
                    onHandle = true;
                }
            }
            if (!onHandle) {
                ASSERT_EQ(background.at(x, y), shown) << x << "," << y;
            }
        }
}

// Each point is marked with the handle drawn transparently at its pixel.
TEST(VitraneEditor, EveryPointCarriesAHandle) {
    auto p = openEditor();
    ASSERT_TRUE(p);
    const std::vector<Point> pts = {{0, 1}, {0.2f, 0.3f}, {0.45f, 0.8f}, {0.7f, 0.25f}, {1, 0}};
    ASSERT_TRUE(setCurve(*p, pts));
    const Picture window = render(*p);
    const Picture handle = committedPicture("139.bmp");
    for (const Point& pt : pts) {
        const int cx = windowX(pt.x), cy = windowY(pt.y);
        int visible = 0;
        for (int hy = 0; hy < 13; ++hy)
            for (int hx = 0; hx < 13; ++hx) {
                if (handle.at(hx, hy).white()) continue;
                ++visible;
                EXPECT_EQ(handle.at(hx, hy), window.at(cx - 6 + hx, cy - 6 + hy)) << pt.x << "," << pt.y;
            }
        EXPECT_GT(visible, 40);
    }
}

// --- Gestures ------------------------------------------------------------------------

const std::vector<Point> kThree = {{0, 1}, {0.5f, 0.5f}, {1, 0}};

struct GestureCase {
    const char* what;
    std::vector<Point> start;
    std::vector<KitPointerSample> samples;
    std::vector<Point> expected;  // the curve afterwards
    int notifications;
};

std::vector<Point> fifty() {
    std::vector<Point> p;
    for (int i = 0; i < 50; ++i) p.push_back({i / 49.0f, 1.0f - i / 49.0f});
    return p;
}

std::vector<GestureCase> gestureCases() {
    const int px = windowX(0.5f), py = windowY(0.5f);
    std::vector<GestureCase> c;
    // 5 pixels into the left margin, level with the middle point.
    c.push_back({"press in the margin", kThree, click(windowX(0.0f) - 5, py), kThree, 0});
    c.push_back({"right press in the margin", kThree, click(windowX(1.0f) + 5, py, kKitRightButton), kThree, 0});
    // 8 pixels beside a point: it is selected and jumps to the pointer.
    c.push_back({"press 8 pixels from a point", kThree, click(px + 8, py),
                 {{0, 1}, unitAt(px + 8, py), {1, 0}}, 1});
    c.push_back({"press 8 pixels below a point", kThree, click(px, py + 8),
                 {{0, 1}, unitAt(px, py + 8), {1, 0}}, 1});
    // 12 pixels away: a new point, in x order.
    c.push_back({"press 12 pixels from a point", kThree, click(px + 12, py),
                 {{0, 1}, {0.5f, 0.5f}, unitAt(px + 12, py), {1, 0}}, 1});
    c.push_back({"press left of a point", kThree, click(px - 40, py - 30),
                 {{0, 1}, unitAt(px - 40, py - 30), {0.5f, 0.5f}, {1, 0}}, 1});
    // A right press on an end point deletes nothing but notifies.
    c.push_back({"right press on the first point", kThree, click(windowX(0), windowY(1), kKitRightButton), kThree, 1});
    c.push_back({"right press on the last point", kThree, click(windowX(1), windowY(0), kKitRightButton), kThree, 1});
    c.push_back({"right press on an interior point", kThree, click(px + 3, py - 2, kKitRightButton),
                 {{0, 1}, {1, 0}}, 1});
    c.push_back({"right press on empty space", kThree, click(px + 60, py + 60, kKitRightButton), kThree, 1});
    // Releasing the left button while the right is held deletes the interior
    // point under the pointer.
    c.push_back({"left released while right held",
                 kThree,
                 {{px, py, kKitLeftButton},
                  {px + 2, py, kKitLeftButton | kKitRightButton},
                  {px + 2, py, kKitRightButton},
                  {px + 2, py, 0}},
                 {{0, 1}, {1, 0}},
                 1});
    // At 50 points a press on empty space inserts nothing, yet notifies once.
    c.push_back({"press on empty space at 50 points", fifty(), click(windowX(0.2f), windowY(0.2f)), fifty(), 1});
    // The last point dragged sideways moves only vertically.
    c.push_back({"last point dragged sideways",
                 kThree,
                 drag(windowX(1), windowY(0), windowX(0.8f), windowY(0.3f)),
                 {{0, 1}, {0.5f, 0.5f}, {1.0f, unitAt(0, windowY(0.3f)).y}},
                 1});
    c.push_back({"first point dragged up and out",
                 kThree,
                 drag(windowX(0), windowY(1), windowX(0.3f), windowY(0.0f) - 40),
                 {{0, 0}, {0.5f, 0.5f}, {1, 0}},
                 1});
    // An interior point dragged past its neighbour stays just inside.
    c.push_back({"interior point dragged past the last",
                 kThree,
                 drag(px, py, windowX(1.0f) + 3, py),
                 {{0, 1}, {1.0f - 0.00001f, 0.5f}, {1, 0}},
                 1});
    // A drag that inserts a point and carries it along.
    c.push_back({"insert and drag",
                 kThree,
                 drag(windowX(0.25f), windowY(0.25f), windowX(0.3f), windowY(0.1f)),
                 {{0, 1}, unitAt(windowX(0.3f), windowY(0.1f)), {0.5f, 0.5f}, {1, 0}},
                 1});
    return c;
}

TEST(VitraneEditorGestures, MouseProtocolAndEditRules) {
    for (const GestureCase& c : gestureCases()) {
        auto p = openEditor();
        ASSERT_TRUE(p);
        ASSERT_TRUE(setCurve(*p, c.start)) << c.what;
        render(*p);
        ASSERT_TRUE(play(*p, c.samples)) << c.what;
        const std::vector<Point> after = curveOf(*p);
        ASSERT_EQ(c.expected.size(), after.size()) << c.what;
        for (size_t i = 0; i < after.size(); ++i) {
            EXPECT_NEAR(c.expected[i].x, after[i].x, 1e-6f) << c.what << ": point " << i;
            EXPECT_NEAR(c.expected[i].y, after[i].y, 1e-6f) << c.what << ": point " << i;
        }
        EXPECT_EQ(c.notifications, automationsOf(*p, 0)) << c.what;
        EXPECT_EQ(p->automations.size(), static_cast<size_t>(automationsOf(*p, 0))) << c.what;
        for (const auto& a : p->automations) EXPECT_EQ(0.0f, a.value) << c.what;
    }
}

// What the picture shows follows the edit: the handle moves to the new place.
TEST(VitraneEditorGestures, ThePictureFollowsTheEdit) {
    auto p = openEditor();
    ASSERT_TRUE(p);
    const Picture before = render(*p);
    const int x = windowX(0.3f), y = windowY(0.2f);
    ASSERT_TRUE(play(*p, click(x, y)));
    const Picture after = render(*p);
    const Picture handle = committedPicture("139.bmp");
    for (int hy = 0; hy < 13; ++hy)
        for (int hx = 0; hx < 13; ++hx)
            if (!handle.at(hx, hy).white()) {
                EXPECT_EQ(handle.at(hx, hy), after.at(x - 6 + hx, y - 6 + hy));
            }
    // Outside the curve view nothing changed.
    EXPECT_TRUE(after.sameIn(before, 0, 0, vitrane::kShaperLeft, kH));
    EXPECT_TRUE(after.sameIn(before, vitrane::kShaperBox.right, 0, kW, kH));
    EXPECT_FALSE(after.sameIn(before, vitrane::kShaperLeft, vitrane::kShaperTop, vitrane::kShaperBox.right,
                              vitrane::kShaperBox.bottom));
}

// --- Audio -------------------------------------------------------------------------

// The settled output for a constant input `level`: gains at unity and the
// filters passing DC, so it is the shaper's look-up of the level.
float settled(const host::Plugin& p, float level) {
    std::vector<float> in(4096, level);
    auto out = testing_support::processBlock(p, in, in);
    return out.left.back();
}

float lookUp(const std::vector<Point>& points, float level) {
    waveshaper::CShaper reference;
    reference.SetData(points.data(), static_cast<int>(points.size()));
    std::vector<float> T(1024), D(1024);
    reference.GetFloatList(T.data(), 1024);
    waveshaper::differences(T.data(), D.data(), 1024);
    return waveshaper::shape(T.data(), D.data(), level);
}

TEST(VitraneEditorAudio, AfterAGestureTheAudioFollowsTheNewCurve) {
    auto p = openEditor();
    ASSERT_TRUE(p);
    render(*p);
    const std::vector<Point> identity = curveOf(*p);
    // A point high above the middle bends the curve far from the identity.
    ASSERT_TRUE(play(*p, drag(windowX(0.5f), windowY(0.6f), windowX(0.45f), windowY(0.05f))));
    const std::vector<Point> bent = curveOf(*p);
    ASSERT_EQ(3u, bent.size());
    for (float level : {-0.9f, -0.4f, 0.05f, 0.2f, 0.35f, 0.5f, 0.65f, 0.8f, 0.95f}) {
        EXPECT_NEAR(lookUp(bent, level), settled(*p, level), 2e-4f) << level;
        if (std::fabs(level) > 0.1f && std::fabs(level) < 0.9f) {
            EXPECT_GT(std::fabs(lookUp(bent, level) - lookUp(identity, level)), 0.05f) << level;
        }
    }
}

// A host of its own for this test: the plug-in loaded with a callback that
// runs a block of audio whenever the editor lets the host idle, as a host
// whose audio keeps running during a drag.
class IdleHost {
public:
    explicit IdleHost(const std::string& path) {
        handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!handle) return;
        auto entry = reinterpret_cast<vst2::AEffect* (*)(vst2::HostCallback)>(dlsym(handle, "VSTPluginMain"));
        if (!entry) return;
        current() = this;
        effect = entry(&callback);
        if (!effect) return;
        dispatch(vst2::effOpen);
        dispatch(vst2::effSetSampleRate, 0, 0, nullptr, 44100.0f);
        dispatch(vst2::effSetBlockSize, 0, 4096);
        dispatch(vst2::effMainsChanged, 0, 1);
    }
    ~IdleHost() {
        if (effect) dispatch(vst2::effClose);
        if (handle) dlclose(handle);
        current() = nullptr;
    }
    intptr_t dispatch(int32_t op, int32_t index = 0, intptr_t value = 0, void* ptr = nullptr, float opt = 0) {
        return effect->dispatcher(effect, op, index, value, ptr, opt);
    }
    float settled(float level) {
        std::vector<float> inL(4096, level), inR(4096, level), outL(4096), outR(4096);
        float* in[2] = {inL.data(), inR.data()};
        float* out[2] = {outL.data(), outR.data()};
        effect->processReplacing(effect, in, out, 4096);
        return outL.back();
    }

    vst2::AEffect* effect = nullptr;
    std::function<void()> onIdle;
    int automations = 0;

private:
    static IdleHost*& current() {
        static IdleHost* h = nullptr;
        return h;
    }
    static intptr_t callback(vst2::AEffect*, int32_t opcode, int32_t, intptr_t, void*, float) {
        IdleHost* self = current();
        switch (opcode) {
            case vst2::audioMasterVersion:
                return 2400;
            case vst2::audioMasterAutomate:
                if (self) ++self->automations;
                return 0;
            case vst2::audioMasterIdle:
                if (self && self->onIdle) self->onIdle();
                return 0;
            default:
                return 0;
        }
    }
    void* handle = nullptr;
};

TEST(VitraneEditorAudio, DuringADragTheAudioKeepsTheOldTable) {
    IdleHost h(testing_support::pluginPath("Vitrane"));
    ASSERT_TRUE(h.effect);
    ASSERT_EQ(1, h.dispatch(vst2::effVendorSpecific, kKitHeadlessCode, kKitHeadlessOpen));
    const float old = h.settled(0.5f);
    EXPECT_NEAR(old, lookUp({{0, 1}, {1, 0}}, 0.5f), 2e-4f);  // the identity, one step behind
    std::vector<float> duringDrag;
    h.onIdle = [&] { duringDrag.push_back(h.settled(0.5f)); };
    const auto samples = drag(windowX(0.5f), windowY(0.5f), windowX(0.5f), windowY(0.02f), 20);
    KitPointerScript script = {static_cast<int32_t>(samples.size()), samples.data()};
    ASSERT_EQ(1, h.dispatch(vst2::effVendorSpecific, kKitHeadlessCode, kKitHeadlessPointer, &script));
    h.onIdle = nullptr;
    ASSERT_GE(duringDrag.size(), 10u);
    for (float v : duringDrag) EXPECT_NEAR(old, v, 1e-5f);
    EXPECT_EQ(1, h.automations);
    // Then one rebuild: the new curve sounds.
    const float now = h.settled(0.5f);
    EXPECT_GT(now, old + 0.1f);
    EXPECT_NEAR(now, lookUp({{0, 1}, {0.5f, unitAt(0, windowY(0.02f)).y}, {1, 0}}, 0.5f), 2e-4f);
    h.dispatch(vst2::effVendorSpecific, kKitHeadlessCode, kKitHeadlessClose);
}

// --- Controls ----------------------------------------------------------------------

TEST(VitraneEditorControls, KnobsSwitchesAndSliderDriveParametersOneToSeven) {
    using vitrane::Corner;
    auto centre = [](Corner c) { return std::pair<int, int>{c.left + 21, c.top + 21}; };
    struct Case {
        const char* what;
        int32_t index;
        std::vector<KitPointerSample> samples;
        float expected;
    };
    const auto g = centre(vitrane::kPreGainKnob), f = centre(vitrane::kPreFilterKnob);
    const auto pg = centre(vitrane::kPostGainKnob), pf = centre(vitrane::kPostFilterKnob);
    const Case cases[] = {
        // Circular knobs: the pointer's angle sets the value; lower right is
        // the end of the sweep, lower left its start, the right side 5/6.
        {"PreGain to its end", 1, click(g.first + 15, g.second + 15), 1.0f},
        {"PreFilter to its start", 2, click(f.first - 15, f.second + 15), 0.0f},
        {"PostGain to the right side", 3, click(pg.first + 18, pg.second), 225.0f / 270.0f},
        {"PostFilter to the left side", 4, click(pf.first - 17, pf.second), 45.0f / 270.0f},
        {"PreSwitch to HP", 5, click(vitrane::kPreSwitch.left + 32, vitrane::kPreSwitch.top + 8), 1.0f},
        {"PostSwitch to HP", 6, click(vitrane::kPostSwitch.left + 32, vitrane::kPostSwitch.top + 8), 1.0f},
        {"DryWet to Dry", 7, click(vitrane::kDryWetSlider.left + 6, vitrane::kDryWetSlider.top + 4), 1.0f},
    };
    for (const Case& c : cases) {
        auto p = openEditor();
        ASSERT_TRUE(p);
        render(*p);
        ASSERT_TRUE(play(*p, c.samples)) << c.what;
        ASSERT_FALSE(p->automations.empty()) << c.what;
        EXPECT_EQ(c.index, p->automations.back().index) << c.what;
        EXPECT_NEAR(c.expected, p->automations.back().value, 0.02f) << c.what;
        EXPECT_NEAR(c.expected, p->getParameter(c.index), 0.02f) << c.what;
        for (const auto& a : p->automations) EXPECT_EQ(c.index, a.index) << c.what;
    }
    // The PreGain knob at its end: about +6 dB.
    auto p = openEditor();
    ASSERT_TRUE(p);
    render(*p);
    ASSERT_TRUE(play(*p, click(g.first + 15, g.second + 15)));
    EXPECT_EQ(1.0f, p->getParameter(1));
    EXPECT_EQ("6.020599", p->paramDisplay(1));
    // A switch back to LP and the slider down to Wet.
    ASSERT_TRUE(play(*p, click(vitrane::kPreSwitch.left + 32, vitrane::kPreSwitch.top + 8)));
    ASSERT_TRUE(play(*p, click(vitrane::kPreSwitch.left + 5, vitrane::kPreSwitch.top + 8)));
    EXPECT_EQ(0.0f, p->getParameter(5));
    EXPECT_EQ("LP", p->paramDisplay(5));
    ASSERT_TRUE(play(*p, click(vitrane::kDryWetSlider.left + 6, vitrane::kDryWetSlider.top + 4)));
    ASSERT_TRUE(play(*p, drag(vitrane::kDryWetSlider.left + 6, 36, vitrane::kDryWetSlider.left + 6, 280)));
    EXPECT_EQ(0.0f, p->getParameter(7));
}

// Host changes move the controls at the next idle: the picture then equals
// that of an editor opened on those values.
TEST(VitraneEditorControls, ControlsFollowHostChanges) {
    auto p = openEditor();
    ASSERT_TRUE(p);
    const Picture before = render(*p);
    const float values[8] = {0, 0.9f, 0.1f, 0.75f, 0.3f, 1, 1, 0.6f};
    for (int32_t i = 1; i <= 7; ++i) p->setParameter(i, values[i]);
    p->dispatch(vst2::effEditIdle);
    const Picture changed = render(*p);
    EXPECT_FALSE(changed == before);
    ASSERT_EQ(1, headless(*p, kKitHeadlessClose));
    ASSERT_EQ(1, headless(*p, kKitHeadlessOpen));
    EXPECT_TRUE(render(*p) == changed);
    EXPECT_TRUE(p->automations.empty());  // set by the host: nothing reported back
    // Each control's area differs from the default picture.
    using vitrane::Box;
    const Box boxes[7] = {vitrane::knobBox(vitrane::kPreGainKnob),   vitrane::knobBox(vitrane::kPreFilterKnob),
                          vitrane::knobBox(vitrane::kPostGainKnob),  vitrane::knobBox(vitrane::kPostFilterKnob),
                          vitrane::switchBox(vitrane::kPreSwitch),   vitrane::switchBox(vitrane::kPostSwitch),
                          vitrane::sliderBox(vitrane::kDryWetSlider)};
    for (int i = 0; i < 7; ++i)
        EXPECT_FALSE(changed.sameIn(before, boxes[i].left, boxes[i].top, boxes[i].right, boxes[i].bottom))
            << "control " << i + 1;
    // The switches show their second picture for 1.
    const Picture sw = committedPicture("144.jpg");
    for (int y = 0; y < 17; ++y)
        for (int x = 0; x < 42; ++x)
            ASSERT_EQ(sw.at(x, 17 + y), changed.at(vitrane::kPreSwitch.left + x, vitrane::kPreSwitch.top + y));
}

// While closed, host changes leave no trace; the next open starts from the
// effect's values.
TEST(VitraneEditorControls, ClosedEditorIgnoresHostChangesAndReopensOnTheirValues) {
    auto p = openEditor();
    ASSERT_TRUE(p);
    ASSERT_EQ(1, headless(*p, kKitHeadlessClose));
    p->setParameter(5, 1.0f);
    p->dispatch(vst2::effEditIdle);
    ASSERT_EQ(1, headless(*p, kKitHeadlessOpen));
    const Picture shown = render(*p);
    const Picture sw = committedPicture("144.jpg");
    EXPECT_EQ(sw.at(30, 17 + 8), shown.at(vitrane::kPreSwitch.left + 30, vitrane::kPreSwitch.top + 8));
}

TEST(VitraneEditorControls, NamePlateShowsTheSplashAndChangesNoParameter) {
    auto p = openEditor();
    ASSERT_TRUE(p);
    const Picture before = render(*p);
    const Picture splash = committedPicture("153.jpg");
    ASSERT_EQ(vitrane::kSplashSize, splash.width);
    ASSERT_TRUE(play(*p, click(50, 140)));
    const Picture shown = render(*p);
    for (int y = 0; y < vitrane::kSplashSize; ++y)
        for (int x = 0; x < vitrane::kSplashSize; ++x)
            ASSERT_EQ(splash.at(x, y), shown.at(vitrane::kSplashDisplay.left + x, vitrane::kSplashDisplay.top + y))
                << x << "," << y;
    // While shown, the curve view under it takes no press: a click on the
    // picture hides it.
    const std::vector<Point> curve = curveOf(*p);
    ASSERT_TRUE(play(*p, click(windowX(0.3f), windowY(0.3f))));
    EXPECT_EQ(curve.size(), curveOf(*p).size());
    EXPECT_TRUE(render(*p) == before);
    EXPECT_TRUE(p->automations.empty());
}

// --- Chunks, lifetime and threads -----------------------------------------------------

TEST(VitraneEditorChunks, ARestoredChunkShowsAtTheNextIdleAndLeavesParameterZeroAlone) {
    auto p = openEditor();
    ASSERT_TRUE(p);
    render(*p);
    const std::vector<Point> pts = {{0, 1}, {0.3f, 0.1f}, {0.6f, 0.9f}, {1, 0}};
    const std::vector<float> values = {0.25f, 0.5f, 0.75f, 0.5f, 1.0f, 0.0f, 0.4f};
    // Restored on a host thread of its own.
    std::thread host([&] { EXPECT_TRUE(setCurve(*p, pts, values)); });
    host.join();
    p->dispatch(vst2::effEditIdle);
    const Picture shown = render(*p);
    const Picture handle = committedPicture("139.bmp");
    for (const Point& pt : pts)
        EXPECT_EQ(handle.at(2, 6), shown.at(windowX(pt.x) - 4, windowY(pt.y))) << pt.x;
    // The knobs and switch followed; the host heard of nothing, parameter 0
    // least of all.
    EXPECT_TRUE(p->automations.empty());
    EXPECT_EQ(0.0f, p->getParameter(0));
    ASSERT_EQ(1, headless(*p, kKitHeadlessClose));
    ASSERT_EQ(1, headless(*p, kKitHeadlessOpen));
    EXPECT_TRUE(render(*p) == shown);
}

// A chunk restored in the middle of a drag: the dragged point is let go (it
// belonged to the old curve), the restored curve stays as it came, and the
// gesture still ends with its one notification.
TEST(VitraneEditorChunks, AChunkRestoredDuringADragWins) {
    IdleHost h(testing_support::pluginPath("Vitrane"));
    ASSERT_TRUE(h.effect);
    ASSERT_EQ(1, h.dispatch(vst2::effVendorSpecific, kKitHeadlessCode, kKitHeadlessOpen));
    const std::vector<Point> restored = {{0, 1}, {0.2f, 0.7f}, {0.8f, 0.1f}, {1, 0}};
    int idles = 0;
    h.onIdle = [&] {
        if (++idles != 3) return;
        std::vector<uint8_t> c = chunkOf(restored, defaultValues());
        std::thread t([&] { h.dispatch(vst2::effSetChunk, 0, static_cast<intptr_t>(c.size()), c.data()); });
        t.join();
    };
    const auto samples = drag(windowX(1), windowY(0), windowX(1), windowY(0.5f), 20);
    KitPointerScript script = {static_cast<int32_t>(samples.size()), samples.data()};
    ASSERT_EQ(1, h.dispatch(vst2::effVendorSpecific, kKitHeadlessCode, kKitHeadlessPointer, &script));
    h.onIdle = nullptr;
    EXPECT_EQ(1, h.automations);
    void* data = nullptr;
    const intptr_t size = h.dispatch(vst2::effGetChunk, 0, 0, &data);
    ASSERT_EQ(45 + 8 * 4, size);
    std::vector<Point> now(4);
    std::memcpy(now.data(), static_cast<const uint8_t*>(data) + 17, 32);
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(restored[i].x, now[i].x) << i;
        EXPECT_EQ(restored[i].y, now[i].y) << i;
    }
    h.dispatch(vst2::effVendorSpecific, kKitHeadlessCode, kKitHeadlessClose);
}

// Curves from a chunk may lie far outside the view: drawing them stays
// quick and safe.
TEST(VitraneEditorChunks, FarOutPointsDrawQuickly) {
    auto p = openEditor();
    ASSERT_TRUE(p);
    ASSERT_TRUE(setCurve(*p, {{0, 1}, {1e5f, 0.5f}, {-3e4f, 2e4f}, {0.5f, -1e5f}, {1, 0}}));
    render(*p);
    ASSERT_TRUE(setCurve(*p, {{0, 1}, {0.5f, 3e5f}, {1, 0}}));
    const Picture shown = render(*p);
    EXPECT_TRUE(viewPixel(shown, 11, 255).white());
}

TEST(VitraneEditorLifetime, ClosingThePluginWithTheEditorOpen) {
    for (int round = 0; round < 3; ++round) {
        auto p = openEditor();
        ASSERT_TRUE(p);
        render(*p);
        if (round > 0) {
            ASSERT_TRUE(play(*p, drag(windowX(0.5f), windowY(0.5f), windowX(0.4f), windowY(0.2f))));
        }
        if (round > 1) {
            ASSERT_TRUE(setCurve(*p, kThree));
        }
        p->close();  // effClose with the editor open: no use after free
    }
}

TEST(VitraneEditorLifetime, OpenAndCloseAThousandTimes) {
    auto p = loadPlugin("Vitrane");
    ASSERT_TRUE(p);
    for (int i = 0; i < 1000; ++i) {
        ASSERT_EQ(1, headless(*p, kKitHeadlessOpen)) << i;
        p->dispatch(vst2::effEditIdle);
        ASSERT_EQ(1, headless(*p, kKitHeadlessClose)) << i;
    }
    EXPECT_EQ(0, headless(*p, kKitHeadlessClose));  // closed already
    p->dispatch(vst2::effEditClose);                 // and again: safe
    ASSERT_EQ(1, headless(*p, kKitHeadlessOpen));
    EXPECT_TRUE(viewPixel(render(*p), 11, 255).white());
}

// A host thread sets parameters nonstop while the window thread opens,
// idles and closes the editor a thousand times: no host-thread call touches
// a control or the frame (ThreadSanitizer sees no race).
TEST(VitraneEditorThreads, HostThreadSetsParametersWhileTheEditorOpensAndCloses) {
    auto p = loadPlugin("Vitrane");
    ASSERT_TRUE(p);
    ASSERT_TRUE(testing_support::cycleEditorWhileAHostThreadSets(*p, 1000, [&](uint32_t n) {
        p->setParameter(static_cast<int32_t>(1 + n % 7), static_cast<float>(n % 100) / 99.0f);
    }));
    p->setParameter(5, 1.0f);
    ASSERT_EQ(1, headless(*p, kKitHeadlessOpen));
    const Picture sw = committedPicture("144.jpg");
    EXPECT_EQ(sw.at(30, 25), render(*p).at(vitrane::kPreSwitch.left + 30, vitrane::kPreSwitch.top + 8));
}

// The window thread drags points in a loop (scripted pointer) while one host
// thread saves and restores chunks, another sets parameter 0 and a third
// runs the audio. Every chunk saved holds a whole curve; ThreadSanitizer
// sees no race.
TEST(VitraneEditorConcurrency, DragsWhileHostThreadsSaveAndRestoreChunksAndSetTheShaper) {
    auto p = openEditor();
    ASSERT_TRUE(p);
    render(*p);
    std::atomic<bool> stop{false};
    std::atomic<int> torn{0}, saved{0};
    std::thread chunks([&] {
        // Whole curves: x in ascending order from 0 to 1, every y in 0 .. 1.
        for (int k = 0; !stop.load(); ++k) {
            void* data = nullptr;
            const intptr_t size = p->dispatch(vst2::effGetChunk, 0, 0, &data);
            if (size >= 45) {
                const uint8_t* c = static_cast<const uint8_t*>(data);
                int32_t n;
                std::memcpy(&n, c + 13, 4);
                bool ok = n >= 2 && n <= 50 && size == 45 + 8 * n;
                std::vector<Point> pts(static_cast<size_t>(ok ? n : 0));
                if (ok) std::memcpy(pts.data(), c + 17, 8 * static_cast<size_t>(n));
                for (size_t i = 0; ok && i < pts.size(); ++i) {
                    ok = pts[i].y >= 0.0f && pts[i].y <= 1.0f && (i == 0 || pts[i].x >= pts[i - 1].x);
                }
                ok = ok && pts.front().x == 0.0f && pts.back().x == 1.0f;
                if (!ok) torn.fetch_add(1);
                saved.fetch_add(1);
            }
            if (k % 3 == 0) {
                std::vector<Point> pts = {{0, 1}};
                const int inner = k % 7;
                for (int i = 1; i <= inner; ++i)
                    pts.push_back({static_cast<float>(i) / (inner + 1), static_cast<float>(k % 11) / 10.0f});
                pts.push_back({1, 0});
                setCurve(*p, pts);
            }
        }
    });
    std::thread shaper([&] {
        while (!stop.load()) p->setParameter(0, 0.0f);
    });
    std::thread audio([&] {
        std::vector<float> in(256, 0.3f);
        while (!stop.load()) testing_support::processBlock(*p, in, in);
    });
    for (int i = 0; i < 150; ++i) {
        const int x = windowX(0.1f + 0.005f * static_cast<float>(i % 150));
        ASSERT_TRUE(play(*p, drag(x, windowY(0.5f), x + 20, windowY(0.2f + 0.003f * static_cast<float>(i % 200)), 6)));
        if (i % 10 == 0) {
            ASSERT_TRUE(play(*p, click(x + 20, windowY(0.25f), kKitRightButton)));
        }
        p->dispatch(vst2::effEditIdle);
    }
    while (saved.load() < 50) std::this_thread::yield();
    stop.store(true);
    chunks.join();
    shaper.join();
    audio.join();
    EXPECT_EQ(0, torn.load()) << "of " << saved.load() << " chunks saved";
    render(*p);
}

// --- plughost shot ---------------------------------------------------------------------

// `plughost shot` with scripted clicks: each click in the curve area inserts
// a point (one notification each) and the picture shows the new handles.
TEST(VitraneEditorShot, ClicksInsertPointsIntoThePicture) {
    const std::string plughost = std::string(SUITE_BINARY_DIR) + "/plughost";
    if (access(plughost.c_str(), X_OK) != 0) GTEST_SKIP() << "plughost is not built";
    const std::string dir = std::string(SUITE_BINARY_DIR) + "/vitrane-shot-test";
    std::system(("mkdir -p '" + dir + "'").c_str());
    auto shot = [&](const std::string& out, const std::string& clicks) {
        std::string output;
        FILE* f = popen(("'" + plughost + "' shot '" + testing_support::pluginPath("Vitrane") + "' '" + out + "'" +
                         clicks + " 2>&1")
                            .c_str(),
                        "r");
        EXPECT_TRUE(f);
        if (!f) return output;
        char line[256];
        while (std::fgets(line, sizeof line, f)) output += line;
        EXPECT_EQ(0, pclose(f)) << output;
        return output;
    };
    const int x1 = windowX(0.25f), y1 = windowY(0.2f), x2 = windowX(0.6f), y2 = windowY(0.1f);
    const std::string plain = shot(dir + "/plain.png", "");
    const std::string clicked = shot(dir + "/clicked.png", " --click " + std::to_string(x1) + "," + std::to_string(y1) +
                                                               " --click " + std::to_string(x2) + "," +
                                                               std::to_string(y2));
    EXPECT_EQ(std::string::npos, plain.find("automate"));
    EXPECT_NE(std::string::npos, clicked.find("automate 0 0.000000\nautomate 0 0.000000\nwrote ")) << clicked;
    const Picture a = testing_support::readPicture(dir + "/plain.png");
    const Picture b = testing_support::readPicture(dir + "/clicked.png");
    ASSERT_TRUE(!a.empty() && !b.empty());
    EXPECT_EQ(kW, a.width);
    EXPECT_EQ(kH, a.height);
    EXPECT_EQ(kW, b.width);
    EXPECT_EQ(kH, b.height);
    const Picture handle = committedPicture("139.bmp");
    for (const auto& c : {std::pair<int, int>{x1, y1}, std::pair<int, int>{x2, y2}}) {
        EXPECT_EQ(handle.at(2, 6), b.at(c.first - 4, c.second));
        EXPECT_NE(a.at(c.first - 4, c.second), b.at(c.first - 4, c.second));
    }
}

// --- The library ----------------------------------------------------------------------

// Besides the C library, an editor needs X11 and Cairo, and nothing else.
TEST(VitraneEditorLibrary, NeedsOnlyTheCLibraryX11AndCairo) {
#ifdef SUITE_SANITIZING
    GTEST_SKIP() << "sanitizer builds link the sanitizer runtime; the plain build checks the dependencies";
#endif
    const std::string path = testing_support::pluginPath("Vitrane");
    FILE* f = popen(("readelf -d '" + path + "' 2>&1").c_str(), "r");
    ASSERT_TRUE(f);
    char line[512];
    std::vector<std::string> needed;
    while (std::fgets(line, sizeof line, f)) {
        const std::string l(line);
        if (l.find("(NEEDED)") == std::string::npos) continue;
        const size_t a = l.find('['), b = l.find(']');
        needed.push_back(a != std::string::npos && b != std::string::npos ? l.substr(a + 1, b - a - 1) : l);
    }
    EXPECT_EQ(0, pclose(f));
    const std::vector<std::string> allowed = {"libc.so.6", "libm.so.6", "ld-linux-x86-64.so.2", "libX11.so.6",
                                              "libcairo.so.2"};
    EXPECT_FALSE(needed.empty());
    for (const std::string& n : needed)
        EXPECT_NE(std::find(allowed.begin(), allowed.end(), n), allowed.end()) << "Vitrane.so needs " << n;
}

}  // namespace
