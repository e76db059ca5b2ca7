// The four editors of the suite as a host drives them headless, and a few
// states of each reached the way a user and a host reach them: fresh, after
// a host change, after clicks and drags on controls, with the information
// picture shown, and for the waveshaper with points inserted and dragged in
// its curve. Shared by the tests that pin each state's picture and those
// that compare the states at other scales.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "editor_fixture.h"
#include "vsthost.h"

namespace editor_states {

// One thing a host or a user does, in the editor's logical pixels.
struct Step {
    enum Kind { Set, Click, RightClick, Drag, Curve };
    explicit Step(Kind k) : kind(k) {}
    Kind kind;
    int32_t index = 0;  // Set: the parameter
    float value = 0;    // Set: its value
    int x1 = 0, y1 = 0, x2 = 0, y2 = 0;  // Click at (x1, y1); Drag from there to (x2, y2)
    std::vector<float> curve;  // Curve: the waveshaper's points, x and y in turn
};

inline Step set(int32_t index, float value) {
    Step s(Step::Set);
    s.index = index;
    s.value = value;
    return s;
}
inline Step click(int x, int y) {
    Step s(Step::Click);
    s.x1 = x;
    s.y1 = y;
    return s;
}
inline Step rightClick(int x, int y) {
    Step s = click(x, y);
    s.kind = Step::RightClick;
    return s;
}
inline Step drag(int x1, int y1, int x2, int y2) {
    Step s(Step::Drag);
    s.x1 = x1;
    s.y1 = y1;
    s.x2 = x2;
    s.y2 = y2;
    return s;
}
inline Step curve(std::vector<float> xy) {
    Step s(Step::Curve);
    s.curve = std::move(xy);
    return s;
}

// A rectangle in logical pixels, right and bottom exclusive.
struct Box {
    int left, top, right, bottom;
    bool holds(int x, int y) const { return x >= left && x < right && y >= top && y < bottom; }
};

struct State {
    const char* name;
    std::vector<Step> steps;
    // The controls the steps change: the picture differs from the fresh one
    // inside these and nowhere else.
    std::vector<Box> changes;
};

struct Editor {
    const char* library;  // build/vst/<library>.so
    int width, height;    // logical pixels
    std::vector<State> states;
};

// The waveshaper's curve view: unit coordinates 0 and 1 fall on pixels 11
// and 255 of its 267-pixel square at (167, 11).
inline int curveX(float x) { return 167 + static_cast<int>(11.0f + 244.0f * x); }
inline int curveY(float y) { return 11 + static_cast<int>(11.0f + 244.0f * y); }

// Rectangles the states change (from the editors' layouts).
constexpr Box kQelAttack = {91, 55, 119, 81};
constexpr Box kQelSwitch = {169, 94, 199, 125};
constexpr Box kQelDisplay = {58, 98, 152, 115};  // with the glyphs' row below the box
constexpr Box kCurveView = {167, 11, 434, 278};

inline const std::vector<Editor>& editors() {
    static const std::vector<Editor> all = {
        {"Qel",
         288,
         168,
         {
             {"fresh", {}, {}},
             // The attack knob is at 0.3 already: only its text shows.
             {"host sets the attack", {set(1, 0.3f)}, {kQelDisplay}},
             {"saturation switch clicked", {click(184, 109)}, {kQelSwitch, kQelDisplay}},
             {"attack knob dragged up", {drag(105, 68, 105, 30)}, {kQelAttack, kQelDisplay}},
             {"information shown", {click(221, 107)}, {{0, 0, 288, 168}}},
         }},
        {"VarnPhaser",
         500,
         333,
         {
             {"fresh", {}, {}},
             {"host sets the LFO rate", {set(5, 0.7f)}, {{87, 226, 114, 253}, {80, 268, 122, 281}}},
             {"extend clicked", {click(272, 301)}, {{265, 294, 279, 308}, {80, 268, 122, 281}}},
             // The button is pressed and released again.
             {"step up clicked", {click(346, 261)}, {{325, 275, 367, 288}}},
             {"attack knob dragged", {drag(104, 99, 118, 90)}, {{91, 86, 118, 113}, {83, 127, 125, 140}}},
             {"gain slider dragged", {drag(465, 200, 465, 120)}, {{456, 59, 475, 302}}},
             {"information shown", {click(466, 14)}, {{50, 50, 369, 220}}},
         }},
        {"Vitrane",
         568,
         290,
         {
             {"fresh", {}, {}},
             {"host sets the pre gain", {set(1, 0.8f)}, {{108, 71, 151, 114}}},
             {"pre filter switch clicked", {click(140, 270)}, {{107, 262, 149, 279}}},
             {"post gain knob dragged", {drag(474, 228, 490, 215)}, {{453, 207, 496, 250}}},
             {"information shown", {click(50, 100)}, {{167, 11, 435, 279}}},
             {"a point inserted", {click(curveX(0.25f), curveY(0.25f))}, {kCurveView}},
             {"a point inserted and dragged",
              {drag(curveX(0.25f), curveY(0.25f), curveX(0.3f), curveY(0.1f))},
              {kCurveView}},
             {"five points, one deleted",
              {curve({0, 1, 0.2f, 0.3f, 0.45f, 0.8f, 0.7f, 0.25f, 1, 0}), rightClick(curveX(0.45f), curveY(0.8f))},
              {kCurveView}},
         }},
        {"Lumbra",
         307,
         171,
         {
             {"fresh", {}, {}},
             {"host sets a speed", {set(2, 0.9f)}, {{97, 31, 122, 56}}},
             {"serial clicked", {click(58, 121)}, {{48, 116, 69, 126}, {119, 116, 140, 126}}},
             {"invert clicked", {click(202, 121)}, {{192, 116, 213, 126}}},
             {"dry slider dragged", {drag(246, 100, 246, 60)}, {{236, 32, 256, 155}}},
             {"delay knob dragged", {drag(64, 43, 70, 35)}, {{52, 31, 77, 56}}},
         }},
    };
    return all;
}

// The waveshaper's chunk: 13-byte magic, int32 N, N points, seven floats
// (the other parameters at their defaults).
inline std::vector<uint8_t> vitraneChunk(const std::vector<float>& xy) {
    std::vector<uint8_t> c = {'V', 'i', 't', 'r', 'a', 'n', 'e', ' ', 'v', '1', '.', '0', 0};
    auto put = [&c](const void* p) {
        const uint8_t* q = static_cast<const uint8_t*>(p);
        c.insert(c.end(), q, q + 4);
    };
    const int32_t n = static_cast<int32_t>(xy.size() / 2);
    put(&n);
    for (float v : xy) put(&v);
    const float values[7] = {0.5f, 0.5f, 0.5f, 0.5f, 0.0f, 0.0f, 0.0f};
    for (float v : values) put(&v);
    return c;
}

// Logical pixel -> the window (device) pixel a gesture is played at.
using ToDevice = std::function<int32_t(int)>;
// At scale `s`, the first or the last device pixel of a logical pixel (at 1
// both are the pixel itself).
inline ToDevice firstDevicePixel(double s) {
    return [s](int v) { return static_cast<int32_t>(std::ceil(v * s)); };
}
inline ToDevice lastDevicePixel(double s) {
    return [s](int v) { return static_cast<int32_t>(std::ceil((v + 1) * s)) - 1; };
}

// One of the kit's headless requests through any host's dispatcher.
template <typename Host>
intptr_t request(const Host& p, int what, void* ptr = nullptr, float opt = 0.0f) {
    return p.dispatch(vst2::effVendorSpecific, kKitHeadlessCode, what, ptr, opt);
}

// Plays a pointer script; false when refused.
template <typename Host>
bool playSamples(const Host& p, const std::vector<KitPointerSample>& samples) {
    KitPointerScript script = {static_cast<int32_t>(samples.size()), samples.data()};
    return request(p, kKitHeadlessPointer, &script) == 1;
}

// Plays `steps` into the open editor of `p` (host::Plugin or any host with
// its dispatch and setParameter), each logical position taken to the window
// pixel `dev` gives. False when a request was refused.
template <typename Host>
bool play(const Host& p, const std::vector<Step>& steps, const ToDevice& dev = firstDevicePixel(1)) {
    for (const Step& s : steps) {
        switch (s.kind) {
            case Step::Set:
                p.setParameter(s.index, s.value);
                p.dispatch(vst2::effEditIdle, 0, 0, nullptr, 0.0f);
                break;
            case Step::Click:
            case Step::RightClick: {
                const int32_t b = s.kind == Step::Click ? kKitLeftButton : kKitRightButton;
                if (!playSamples(p, {{dev(s.x1), dev(s.y1), b}, {dev(s.x1), dev(s.y1), 0}})) return false;
                break;
            }
            case Step::Drag: {
                std::vector<KitPointerSample> samples;
                const int n = 12;
                for (int k = 0; k <= n; ++k)
                    samples.push_back({dev(s.x1 + (s.x2 - s.x1) * k / n), dev(s.y1 + (s.y2 - s.y1) * k / n),
                                       kKitLeftButton});
                samples.push_back({dev(s.x2), dev(s.y2), 0});
                if (!playSamples(p, samples)) return false;
                break;
            }
            case Step::Curve: {
                std::vector<uint8_t> c = vitraneChunk(s.curve);
                if (p.dispatch(vst2::effSetChunk, 0, static_cast<intptr_t>(c.size()), c.data(), 0.0f) != 1)
                    return false;
                p.dispatch(vst2::effEditIdle, 0, 0, nullptr, 0.0f);
                break;
            }
        }
    }
    return true;
}

// Sets SUITE_UI_SCALE (null: unsets it) for the guard's life.
class ScaleVariable {
public:
    explicit ScaleVariable(const char* value) {
        const char* old = std::getenv("SUITE_UI_SCALE");
        had = old != nullptr;
        if (old) saved = old;
        if (value)
            setenv("SUITE_UI_SCALE", value, 1);
        else
            unsetenv("SUITE_UI_SCALE");
    }
    ~ScaleVariable() {
        if (had)
            setenv("SUITE_UI_SCALE", saved.c_str(), 1);
        else
            unsetenv("SUITE_UI_SCALE");
    }
    ScaleVariable(const ScaleVariable&) = delete;
    ScaleVariable& operator=(const ScaleVariable&) = delete;

private:
    bool had = false;
    std::string saved;
};

// The open editor's whole picture as the render request gives it: R, G, B,
// A bytes, `width` x `height`; empty when refused.
template <typename Host>
std::vector<uint8_t> renderBytes(const Host& p, int width, int height) {
    std::vector<uint8_t> rgba(static_cast<size_t>(width) * height * 4);
    KitImage img = {width, height, width * 4, rgba.data()};
    if (request(p, kKitHeadlessRender, &img) != 1) rgba.clear();
    return rgba;
}

// 64-bit FNV-1a.
inline uint64_t fnv1a(const std::vector<uint8_t>& bytes) {
    uint64_t h = 14695981039346656037ull;
    for (uint8_t b : bytes) {
        h ^= b;
        h *= 1099511628211ull;
    }
    return h;
}

}  // namespace editor_states
