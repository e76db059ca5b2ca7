// Helpers for the waveshaper editor's tests: the editor's geometry, the
// kit's headless requests through the dispatcher, the chunk's curve, and the
// committed pictures decoded as the kit decodes them.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "editor_fixture.h"
#include "shaper.h"
#include "vitrane_resources.h"
#include "vsthost.h"

namespace vitrane_test {

using waveshaper::Point;

constexpr int kW = vitrane::kEditorWidth, kH = vitrane::kEditorHeight;

// Window pixel of a unit-coordinate point (the curve view maps 0 and 1 to
// pixels 11 and 255 of its 267-pixel square at 167, 11).
inline int windowX(float x) {
    return vitrane::kShaperLeft + static_cast<int>(11.0f + 244.0f * x);
}
inline int windowY(float y) {
    return vitrane::kShaperTop + static_cast<int>(11.0f + 244.0f * y);
}
// The unit coordinates the view reads from a window pixel.
inline Point unitAt(int wx, int wy) {
    return {(static_cast<float>(wx) - 11.0f - static_cast<float>(vitrane::kShaperLeft)) / 244.0f,
            (static_cast<float>(wy) - 11.0f - static_cast<float>(vitrane::kShaperTop)) / 244.0f};
}

using testing_support::headless;
using testing_support::Picture;
using testing_support::play;
using testing_support::Rgb;

// resources/waveshaper/<name>, decoded with the kit's decoder.
inline Picture committedPicture(const std::string& name) {
    return testing_support::committedPicture("waveshaper", name);
}

inline Picture render(const host::Plugin& p) { return testing_support::render(p, kW, kH); }

inline std::vector<KitPointerSample> click(int x, int y, int buttons = kKitLeftButton) {
    return testing_support::clickSamples(x, y, buttons);
}

// A press at (x1, y1), `steps` moves to (x2, y2), a release there.
inline std::vector<KitPointerSample> drag(int x1, int y1, int x2, int y2, int steps = 12) {
    return testing_support::dragSamples(x1, y1, x2, y2, steps);
}

// The chunk's layout: 13-byte magic, int32 N, N points, seven floats.
inline std::vector<uint8_t> chunkOf(const std::vector<Point>& points, const std::vector<float>& values) {
    std::vector<uint8_t> c = {'V', 'i', 't', 'r', 'a', 'n', 'e', ' ', 'v', '1', '.', '0', 0};
    auto put = [&c](const void* p) {
        const uint8_t* q = static_cast<const uint8_t*>(p);
        c.insert(c.end(), q, q + 4);
    };
    const int32_t n = static_cast<int32_t>(points.size());
    put(&n);
    for (const Point& pt : points) {
        put(&pt.x);
        put(&pt.y);
    }
    for (float v : values) put(&v);
    return c;
}
inline const std::vector<float>& defaultValues() {
    static const std::vector<float> v = {0.5f, 0.5f, 0.5f, 0.5f, 0.0f, 0.0f, 0.0f};
    return v;
}

inline bool setCurve(const host::Plugin& p, const std::vector<Point>& points,
                     const std::vector<float>& values = defaultValues()) {
    std::vector<uint8_t> c = chunkOf(points, values);
    return p.dispatch(vst2::effSetChunk, 0, static_cast<intptr_t>(c.size()), c.data()) == 1;
}

// The curve the plug-in's chunk holds.
inline std::vector<Point> curveOf(const host::Plugin& p) {
    void* data = nullptr;
    const intptr_t size = p.dispatch(vst2::effGetChunk, 0, 0, &data);
    std::vector<Point> points;
    if (size < 17 || !data) return points;
    const uint8_t* c = static_cast<const uint8_t*>(data);
    int32_t n;
    std::memcpy(&n, c + 13, 4);
    if (n < 0 || n > waveshaper::kMaxPoints || size < 45 + 8 * n) return points;
    points.resize(static_cast<size_t>(n));
    std::memcpy(points.data(), c + 17, 8 * static_cast<size_t>(n));
    return points;
}

inline int automationsOf(const host::Plugin& p, int32_t index) {
    int n = 0;
    for (const auto& a : p.automations) n += a.index == index ? 1 : 0;
    return n;
}

}  // namespace vitrane_test
