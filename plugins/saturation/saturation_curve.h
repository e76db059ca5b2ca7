// The saturation curve: three tabulated gain-reducing shapes and the shaping
// of one pre-amplified sample through one of them. Knows nothing of the host.
#pragma once

#include <cmath>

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

// Shapes one pre-amplified sample x with the curve of one shape at `depth`
// (0..1), given that curve's normaliser for the same depth.
//   position p = |511 x d| in double, narrowed, at most 510.99
//   g = linear interpolation of the curve at p
//   y = x / n x g x 0.5
// Small inputs come out scaled by 0.5 / n; at depth 0 the result is exactly
// half the input.
inline float shape(float x, float depth, const float* curve, float n) {
    float p = static_cast<float>(std::fabs(static_cast<double>(kPositionScale) *
                                           static_cast<double>(x) * static_cast<double>(depth)));
    // Written so that a NaN position is clamped too: its truncation would
    // otherwise index far outside the curve.
    if (!(p <= kMaxPosition)) p = kMaxPosition;
    const int i = static_cast<int>(p);
    const float f = p - static_cast<float>(i);
    const float g = curve[i] + f * (curve[i + 1] - curve[i]);
    return static_cast<float>(static_cast<double>(x / n * g) * 0.5);
}

}  // namespace saturation
