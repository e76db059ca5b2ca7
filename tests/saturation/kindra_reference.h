// An independent model of the saturation path for the tests: the curves are
// evaluated from their formulas on every call instead of read from a table.
#pragma once

#include <algorithm>
#include <cmath>

namespace kindra_reference {

// Shape 0 "Dist" 1 / (8x + 1), 1 "Valve" 1 / (32x^2 + 1), 2 "Tape" 1 / (64x^3 + 1).
inline float curveEntry(int shape, int k) {
    const double x = k / 2048.0;
    const double d = shape == 0 ? 8.0 * x : shape == 1 ? 32.0 * x * x : 64.0 * x * x * x;
    return static_cast<float>(1.0 / (d + 1.0));
}

inline float fuzz(float x, float depth, int shape) {
    float p = static_cast<float>(std::fabs(511.0 * x * depth));
    if (p > 510.99) p = 510.99f;
    const float n = curveEntry(shape, static_cast<int>(depth * 512.0f));
    const int i = static_cast<int>(p);
    const float f = p - i;
    const float g = curveEntry(shape, i) + f * (curveEntry(shape, i + 1) - curveEntry(shape, i));
    return static_cast<float>(x / n * g * 0.5);
}

struct Settings {
    int shape;
    float preAmp, depth, mix;
};

inline float output(float s, const Settings& c) {
    const float y = fuzz(s * (1.0f + c.preAmp), c.depth, c.shape);
    float v = s * c.mix + y * (1.0f - c.mix);
    return std::min(1.0f, std::max(-1.0f, v));
}

}  // namespace kindra_reference
