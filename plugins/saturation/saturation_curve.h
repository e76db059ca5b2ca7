// The saturation curve: three tabulated gain-reducing shapes and the shaping
// of one pre-amplified sample through one of them. Knows nothing of the host.
#pragma once

#include <cmath>
#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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

#if defined(__SSE2__)
// The settings of one block in the form shape4() uses them.
struct Shaper4 {
    Shaper4(const float* c, float depth, float normaliser)
        : curve(c),
          scale(_mm_set1_pd(static_cast<double>(kPositionScale) * static_cast<double>(depth))),
          n(_mm_set1_ps(normaliser)) {}
    const float* curve;
    __m128d scale;  // 511 x depth, exact in double (9 + 24 significant bits)
    __m128 n;
};

// shape() for four samples side by side: lane for lane the same roundings
// of the same values, so every lane equals shape() of its sample. Where the
// steps differ from shape() in form they are equal in value:
//  - x x (511 d) in place of (511 x) x d: both inner products are exact in
//    double, so either way the position is the one rounding of the exact
//    product 511 x d (no overflow or underflow is possible from floats).
//  - |.| after narrowing instead of before: rounding to nearest is symmetric.
//  - min(p, 510.99) for "510.99 unless p <= 510.99": the same value when
//    p == 510.99, and minps returns its second operand for a NaN p.
//  - x / n x g x 0.5 in float: halving is exact in double, so narrowing the
//    double product rounds the same exact value as the float product does.
inline __m128 shape4(__m128 x, const Shaper4& s) {
    const __m128d lo = _mm_mul_pd(_mm_cvtps_pd(x), s.scale);
    const __m128d hi = _mm_mul_pd(_mm_cvtps_pd(_mm_movehl_ps(x, x)), s.scale);
    const __m128 signBit = _mm_set1_ps(-0.0f);
    __m128 p = _mm_andnot_ps(signBit, _mm_movelh_ps(_mm_cvtpd_ps(lo), _mm_cvtpd_ps(hi)));
    p = _mm_min_ps(p, _mm_set1_ps(kMaxPosition));
    const __m128i i = _mm_cvttps_epi32(p);
    const __m128 f = _mm_sub_ps(p, _mm_cvtepi32_ps(i));
    // Entries i and i + 1 of each lane with one 8-byte load, then split into
    // the four lower and the four upper entries.
    alignas(16) int32_t k[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(k), i);
    const float* c = s.curve;
    const __m128 pair01 = _mm_loadh_pi(
        _mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(c + k[0]))),
        reinterpret_cast<const __m64*>(c + k[1]));
    const __m128 pair23 = _mm_loadh_pi(
        _mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(c + k[2]))),
        reinterpret_cast<const __m64*>(c + k[3]));
    const __m128 t0 = _mm_shuffle_ps(pair01, pair23, _MM_SHUFFLE(2, 0, 2, 0));
    const __m128 t1 = _mm_shuffle_ps(pair01, pair23, _MM_SHUFFLE(3, 1, 3, 1));
    const __m128 g = _mm_add_ps(t0, _mm_mul_ps(f, _mm_sub_ps(t1, t0)));
    return _mm_mul_ps(_mm_mul_ps(_mm_div_ps(x, s.n), g), _mm_set1_ps(0.5f));
}
#endif

}  // namespace saturation
