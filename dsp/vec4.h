// Four float lanes side by side: the one way the signal paths write a loop
// that works on several samples at once.
//
// Vec4 is a GCC/Clang vector type, so +, -, *, / and the comparisons work
// lane by lane with the plain IEEE arithmetic of each lane: lane k of a + b
// is exactly a[k] + b[k] as a float expression computes it. On x86-64 a Vec4
// is one SSE register and every operation here compiles to the baseline
// (SSE2) instructions; elsewhere the compiler splits it into whatever the
// target has, with the same results. A comparison gives an Int4 mask whose
// lanes are all ones (true) or zero, and mask ? a : b picks lane by lane.
//
// The helpers below name the few steps whose exact meaning matters for
// special values (which operand min and max return for NaN, how a
// conversion rounds), so that a kernel can state that each of its lanes does
// what the scalar formula does. Where GCC lowers the generic form of such a
// step poorly (a < b ? a : b becomes a compare and three logic operations,
// the upper half of a widening becomes two scalar conversions), the helper
// uses the one SSE2 instruction of exactly that meaning; the generic form
// beside it is the definition, and what other targets (and the tests, with
// DSP_VEC4_GENERIC defined) compile. Where two NaNs meet in a sum, x86
// returns the first operand's; the compiler may swap the operands of +, so
// a kernel that must keep a particular one says so with addFirst.
#pragma once

#include <cstdint>
#include <cstring>
#include <type_traits>

#if defined(__SSE2__) && !defined(DSP_VEC4_GENERIC)
#define DSP_VEC4_SSE2 1
#include <emmintrin.h>
#else
#define DSP_VEC4_SSE2 0
#endif

namespace dsp {

typedef float Vec4 __attribute__((vector_size(16)));
typedef int32_t Int4 __attribute__((vector_size(16)));
typedef double Vec2d __attribute__((vector_size(16)));
typedef float Vec2 __attribute__((vector_size(8)));

inline Vec4 splat(float v) { return Vec4{v, v, v, v}; }
inline Int4 splat(int32_t v) { return Int4{v, v, v, v}; }
inline Vec2d splat(double v) { return Vec2d{v, v}; }

// Four consecutive floats (or two doubles) from any address (no alignment
// needed).
inline Vec4 load(const float* p) {
    Vec4 v;
    std::memcpy(&v, p, sizeof v);
    return v;
}
inline void store(float* p, Vec4 v) { std::memcpy(p, &v, sizeof v); }
inline Vec2d load(const double* p) {
    Vec2d v;
    std::memcpy(&v, p, sizeof v);
    return v;
}
inline void store(double* p, Vec2d v) { std::memcpy(p, &v, sizeof v); }

// The first n (0..4) floats from p in lanes 0..n-1, zero in the others; and
// the store of lanes 0..n-1 only. For the last, incomplete group of a block:
// nothing beyond p + n is read or written. With n = 4 these are load and
// store.
inline Vec4 loadFirst(const float* p, int n) {
    if (n >= 4) return load(p);
    Vec4 v = {0.0f, 0.0f, 0.0f, 0.0f};
    for (int k = 0; k < n; ++k) v[k] = p[k];
    return v;
}
inline void storeFirst(float* p, Vec4 v, int n) {
    if (n >= 4) return store(p, v);
    for (int k = 0; k < n; ++k) p[k] = v[k];
}

// Runs body(i, 4) for the groups of four at i = 0, 4, 8, ... below `count`,
// then body(i, n) once for the last n = 1..3 if count is no multiple of 4.
// With the 4 a constant, the whole groups compile to plain loads and stores
// (loadFirst, storeFirst); only the last group takes the element loops.
template <typename Body>
inline void forEachGroup(int32_t count, Body body) {
    int32_t i = 0;
    for (; count - i >= 4; i += 4) body(i, 4);
    if (i < count) body(i, static_cast<int>(count - i));
}

// a < b ? a : b and a > b ? a : b, lane by lane: the second operand
// whenever the comparison fails, so for a NaN in either operand, and for
// equal values (+0 and -0 included). These are the SSE minps and maxps.
inline Vec4 minOf(Vec4 a, Vec4 b) {
#if DSP_VEC4_SSE2
    return _mm_min_ps(a, b);
#else
    return a < b ? a : b;
#endif
}
inline Vec4 maxOf(Vec4 a, Vec4 b) {
#if DSP_VEC4_SSE2
    return _mm_max_ps(a, b);
#else
    return a > b ? a : b;
#endif
}

// a + b with a as the first operand, for a float or a Vec4: where both
// (lanes) are NaN, the result is a's NaN (quieted). The + operator leaves
// the order to the register allocator, which swaps the operands of a sum at
// will.
template <typename T>
inline T addFirst(T a, T b) {
    static_assert(std::is_same_v<T, float> || std::is_same_v<T, Vec4>, "float or Vec4");
#if DSP_VEC4_SSE2
    if constexpr (std::is_same_v<T, float>)
        __asm__("addss %1, %0" : "+x"(a) : "x"(b));
    else
        __asm__("addps %1, %0" : "+x"(a) : "x"(b));
    return a;
#else
    return a + b;
#endif
}

// The value with its sign bit cleared, NaN included: fabs lane by lane.
inline Vec4 abs(Vec4 v) {
    return reinterpret_cast<Vec4>(reinterpret_cast<Int4>(v) & splat(0x7fffffff));
}

// Lane by lane conversions: to int32 rounding toward zero (lanes must lie in
// the int32 range, as a static_cast<int32_t> requires), and back.
inline Int4 truncate(Vec4 v) { return __builtin_convertvector(v, Int4); }
inline Vec4 toFloat(Int4 v) { return __builtin_convertvector(v, Vec4); }

// Lanes 0, 1 or lanes 2, 3 widened to double (exact), and doubles narrowed
// to float (each rounded once, to nearest): four into lanes 0..3, or two
// into lanes 0, 1 with zero in lanes 2, 3.
inline Vec2d lowHalf(Vec4 v) {
#if DSP_VEC4_SSE2
    return _mm_cvtps_pd(v);
#else
    return __builtin_convertvector(__builtin_shufflevector(v, v, 0, 1), Vec2d);
#endif
}
inline Vec2d highHalf(Vec4 v) {
#if DSP_VEC4_SSE2
    return _mm_cvtps_pd(_mm_movehl_ps(v, v));
#else
    return __builtin_convertvector(__builtin_shufflevector(v, v, 2, 3), Vec2d);
#endif
}
inline Vec4 narrow(Vec2d low, Vec2d high) {
#if DSP_VEC4_SSE2
    return _mm_movelh_ps(_mm_cvtpd_ps(low), _mm_cvtpd_ps(high));
#else
    return __builtin_shufflevector(__builtin_convertvector(low, Vec2),
                                   __builtin_convertvector(high, Vec2), 0, 1, 2, 3);
#endif
}
inline Vec4 narrow(Vec2d low) {
    const Vec2 f = __builtin_convertvector(low, Vec2);
    return Vec4{f[0], f[1], 0.0f, 0.0f};
}

// The low 32 bits of each double's bit pattern (as int32), lanes 0..3 from
// low[0], low[1], high[0], high[1].
inline Int4 lowWords(Vec2d low, Vec2d high) {
    return __builtin_shufflevector(reinterpret_cast<Int4>(low), reinterpret_cast<Int4>(high), 0, 2,
                                   4, 6);
}

// table[index[k]] in lane k.
inline Vec4 gather(const float* table, Int4 index) {
    return Vec4{table[index[0]], table[index[1]], table[index[2]], table[index[3]]};
}

// table[index[k]] into lane k of `at` and table[index[k] + 1] into lane k of
// `next`, each pair read with one 8-byte load.
inline void gatherPairs(const float* table, Int4 index, Vec4& at, Vec4& next) {
#if DSP_VEC4_SSE2
    const __m128 pairs01 = _mm_loadh_pi(
        _mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(table + index[0]))),
        reinterpret_cast<const __m64*>(table + index[1]));
    const __m128 pairs23 = _mm_loadh_pi(
        _mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(table + index[2]))),
        reinterpret_cast<const __m64*>(table + index[3]));
    at = _mm_shuffle_ps(pairs01, pairs23, _MM_SHUFFLE(2, 0, 2, 0));
    next = _mm_shuffle_ps(pairs01, pairs23, _MM_SHUFFLE(3, 1, 3, 1));
#else
    Vec2 p0, p1, p2, p3;
    std::memcpy(&p0, table + index[0], sizeof p0);
    std::memcpy(&p1, table + index[1], sizeof p1);
    std::memcpy(&p2, table + index[2], sizeof p2);
    std::memcpy(&p3, table + index[3], sizeof p3);
    const Vec4 pairs01 = __builtin_shufflevector(p0, p1, 0, 1, 2, 3);
    const Vec4 pairs23 = __builtin_shufflevector(p2, p3, 0, 1, 2, 3);
    at = __builtin_shufflevector(pairs01, pairs23, 0, 2, 4, 6);
    next = __builtin_shufflevector(pairs01, pairs23, 1, 3, 5, 7);
#endif
}

// The largest lane by maxOf: lanes 0 and 2, 1 and 3, then the two results.
// Without NaN lanes every order gives the same value, except that between
// +0 and -0 the later operand wins.
inline float maxLane(Vec4 v) {
    const Vec4 m = maxOf(v, __builtin_shufflevector(v, v, 2, 3, 2, 3));
    return maxOf(m, __builtin_shufflevector(m, m, 1, 1, 1, 1))[0];
}

}  // namespace dsp
