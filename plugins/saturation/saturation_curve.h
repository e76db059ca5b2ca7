// The saturation curve: three tabulated gain-reducing shapes and the shaping
// of one pre-amplified sample through one of them. Knows nothing of the host.
#pragma once

#include <cmath>
#include <cstdint>

#include "dsp/vec4.h"

namespace saturation {

constexpr int kCurveSize = 2048;  // entries per shape, entry k at x = k / 2048
constexpr int kNumShapes = 3;     // 0 "Dist", 1 "Valve", 2 "Tape"

// The shaping reads positions 0 to 510.99 (entries 0 to 511) and the
// normaliser at depth x 512 (entry 512 at full depth).
constexpr float kMaxPosition = 510.99f;
constexpr float kPositionScale = 511.0f;
constexpr float kNormaliserScale = 512.0f;

struct CurveTable {
    float curve[kNumShapes][kCurveSize];
};

// Dist 1 / (8x + 1), Valve 1 / (32x^2 + 1), Tape 1 / (64x^3 + 1), each entry
// computed in double and stored as float. Built on the first call (never on
// the audio thread: the effect asks for it in its constructor) and read-only
// from then on; one table serves every instance of the library.
const CurveTable& curveTable();

// Shape index chosen by a 0..1 Type value: value x 2.9 truncated toward zero,
// so 0 below 1/2.9, 1 below 2/2.9, 2 from there. Values beyond 1.0345 (which
// would give 3) stay on the last shape and values below 0 on the first, so
// the result always names a curve of the table.
inline int shapeIndex(float typeValue) {
    const float t = typeValue * 2.9f;
    if (!(t >= 1.0f)) return 0;  // also NaN
    if (t < 2.0f) return 1;
    return 2;
}

// The divisor that makes every depth reach the same level near full scale:
// the curve's entry at depth x 512, truncated. Depth is 0..1; the index is
// kept inside the table for anything else.
inline float normaliser(const float* curve, float depth) {
    const float k = depth * kNormaliserScale;
    if (!(k >= 0.0f)) return curve[0];  // also NaN
    if (k >= static_cast<float>(kCurveSize - 1)) return curve[kCurveSize - 1];
    return curve[static_cast<int>(k)];
}

// The settings of one block in the form shape4() uses them.
struct Shaper4 {
    Shaper4(const float* c, float depth, float normaliser)
        : curve(c),
          scale(dsp::splat(static_cast<double>(kPositionScale) * static_cast<double>(depth))),
          n(dsp::splat(normaliser)) {}
    const float* curve;
    dsp::Vec2d scale;  // 511 x depth, exact in double (9 + 24 significant bits)
    dsp::Vec4 n;
};

// Shapes four pre-amplified samples x, lane by lane, with the curve of one
// shape at `depth` (0..1), given that curve's normaliser n for the same depth:
//   position p = |(511 x) d| in double, narrowed to float, at most 510.99
//   g = linear interpolation of the curve at p
//   y = x / n x g, then halved in double and narrowed
// Small inputs come out scaled by 0.5 / n; at depth 0 the result is exactly
// half the input. Where the steps below differ from the formula in form,
// they are equal in value:
//  - x x (511 d) for (511 x) x d: both inner products are exact in double
//    (9 + 24 significant bits), so either way the double is the one
//    rounding of the exact product 511 x d (no overflow or underflow is
//    possible from floats).
//  - |.| after narrowing instead of before: rounding to nearest is
//    symmetric.
//  - minOf(p, 510.99) for "510.99 unless p <= 510.99": the same value when
//    p == 510.99, and 510.99 for a NaN position (from a NaN or an infinite
//    x), so the table is never read outside entries 0 to 511.
//  - the halving in float: halving is exact in double, so narrowing the
//    double product rounds the same exact value as the float product does.
inline dsp::Vec4 shape4(dsp::Vec4 x, const Shaper4& s) {
    const dsp::Vec4 position = dsp::narrow(dsp::lowHalf(x) * s.scale, dsp::highHalf(x) * s.scale);
    const dsp::Vec4 p = dsp::minOf(dsp::abs(position), dsp::splat(kMaxPosition));
    const dsp::Int4 i = dsp::truncate(p);
    const dsp::Vec4 f = p - dsp::toFloat(i);
    dsp::Vec4 at, next;
    dsp::gatherPairs(s.curve, i, at, next);
    const dsp::Vec4 g = at + f * (next - at);
    return x / s.n * g * dsp::splat(0.5f);
}

// The same shaping for one sample (lane 0 of shape4).
inline float shape(float x, float depth, const float* curve, float n) {
    return shape4(dsp::splat(x), Shaper4(curve, depth, n))[0];
}

}  // namespace saturation
