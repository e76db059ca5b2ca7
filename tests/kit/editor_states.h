// The four editors of the suite as a host drives them headless, and a few
// states of each reached the way a user and a host reach them: fresh, after
// a host change, after clicks and drags on controls, with the information
// picture shown, and for the waveshaper with points inserted and dragged in
// its curve. Shared by the tests that pin each state's picture and those
// that compare the states at other scales.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "editor_fixture.h"
#include "vsthost.h"

namespace editor_states {

using testing_support::headless;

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

struct State {
    const char* name;
    std::vector<Step> steps;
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

inline const std::vector<Editor>& editors() {
    static const std::vector<Editor> all = {
        {"Qel",
         288,
         168,
         {
             {"fresh", {}},
             {"host sets the attack", {set(1, 0.3f)}},
             {"saturation switch clicked", {click(184, 109)}},
             {"attack knob dragged up", {drag(105, 68, 105, 30)}},
             {"information shown", {click(221, 107)}},
         }},
        {"VarnPhaser",
         500,
         333,
         {
             {"fresh", {}},
             {"host sets the LFO rate", {set(5, 0.7f)}},
             {"extend clicked", {click(272, 301)}},
             {"step up clicked", {click(346, 261)}},
             {"attack knob dragged", {drag(104, 99, 118, 90)}},
             {"gain slider dragged", {drag(465, 200, 465, 120)}},
             {"information shown", {click(466, 14)}},
         }},
        {"Vitrane",
         568,
         290,
         {
             {"fresh", {}},
             {"host sets the pre gain", {set(1, 0.8f)}},
             {"pre filter switch clicked", {click(140, 270)}},
             {"post gain knob dragged", {drag(474, 228, 490, 215)}},
             {"information shown", {click(50, 100)}},
             {"a point inserted", {click(curveX(0.25f), curveY(0.25f))}},
             {"a point inserted and dragged",
              {drag(curveX(0.25f), curveY(0.25f), curveX(0.3f), curveY(0.1f))}},
             {"five points, one deleted",
              {curve({0, 1, 0.2f, 0.3f, 0.45f, 0.8f, 0.7f, 0.25f, 1, 0}),
               rightClick(curveX(0.45f), curveY(0.8f))}},
         }},
        {"Lumbra",
         307,
         171,
         {
             {"fresh", {}},
             {"host sets a speed", {set(2, 0.9f)}},
             {"serial clicked", {click(58, 121)}},
             {"invert clicked", {click(202, 121)}},
             {"dry slider dragged", {drag(246, 100, 246, 60)}},
             {"delay knob dragged", {drag(64, 43, 70, 35)}},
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

// Plays `steps` into the open editor, window (device) coordinates being
// logical ones times `scale` (rounded). False when a request was refused.
inline bool play(const host::Plugin& p, const std::vector<Step>& steps, double scale = 1.0) {
    auto dev = [scale](int v) { return static_cast<int32_t>(std::lround(v * scale)); };
    for (const Step& s : steps) {
        switch (s.kind) {
            case Step::Set:
                p.setParameter(s.index, s.value);
                p.dispatch(vst2::effEditIdle);
                break;
            case Step::Click:
            case Step::RightClick: {
                const int32_t b = s.kind == Step::Click ? kKitLeftButton : kKitRightButton;
                if (!testing_support::play(p, {{dev(s.x1), dev(s.y1), b}, {dev(s.x1), dev(s.y1), 0}}))
                    return false;
                break;
            }
            case Step::Drag: {
                std::vector<KitPointerSample> samples;
                const int n = 12;
                for (int k = 0; k <= n; ++k)
                    samples.push_back({dev(s.x1 + (s.x2 - s.x1) * k / n), dev(s.y1 + (s.y2 - s.y1) * k / n),
                                       kKitLeftButton});
                samples.push_back({dev(s.x2), dev(s.y2), 0});
                if (!testing_support::play(p, samples)) return false;
                break;
            }
            case Step::Curve: {
                std::vector<uint8_t> c = vitraneChunk(s.curve);
                if (p.dispatch(vst2::effSetChunk, 0, static_cast<intptr_t>(c.size()), c.data()) != 1) return false;
                p.dispatch(vst2::effEditIdle);
                break;
            }
        }
    }
    return true;
}

// The open editor's whole picture as the render request gives it: R, G, B,
// A bytes, `width` x `height`; empty when refused.
inline std::vector<uint8_t> renderBytes(const host::Plugin& p, int width, int height) {
    std::vector<uint8_t> rgba(static_cast<size_t>(width) * height * 4);
    KitImage img = {width, height, width * 4, rgba.data()};
    if (headless(p, kKitHeadlessRender, &img) != 1) rgba.clear();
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
