#include "ccompressor.h"

#include <cmath>
#include <new>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// Single-precision constants of the gain formulas: 0.95 is 0.949999988, and
// the 0.05 is 1 + (-0.95) in float (0.050000012), so that 0.05 / (1 - 0.95)
// is exactly 1 at full scale.
constexpr float k95 = 0.95f;
const float k05 = 1.0f + (-k95);

// Exponent bits all zero: zero or a denormal.
inline bool zeroOrDenormal(float x) {
    uint32_t bits;
    std::memcpy(&bits, &x, sizeof bits);
    return (bits & 0x7f800000u) == 0;
}

#if defined(__SSE2__)
// lookupGain for four levels at once, lane by lane the same float and double
// operations: q = level*(N-1); the 16.16 word from adding 1.5*2^36 in double;
// the interpolation gain[j] + (q - j)*slope[j]. Lanes whose position fails
// the range tests read entry N-1 and take the last entry, as lookupGain
// does.
inline __m128 lookupGain4(const float* gain, const float* slope, __m128 level) {
    constexpr int N = CCompressor::kTableSize;
    const __m128 q = _mm_mul_ps(level, _mm_set1_ps(static_cast<float>(N - 1)));
    const __m128d offset = _mm_set1_pd(103079215104.0);  // 1.5 * 2^36
    const __m128d lo = _mm_add_pd(_mm_cvtps_pd(q), offset);
    const __m128d hi = _mm_add_pd(_mm_cvtps_pd(_mm_movehl_ps(q, q)), offset);
    // The low 32 bits of each sum, then the arithmetic shift.
    const __m128i word = _mm_castps_si128(
        _mm_shuffle_ps(_mm_castpd_ps(lo), _mm_castpd_ps(hi), _MM_SHUFFLE(2, 0, 2, 0)));
    const __m128i j = _mm_srai_epi32(word, 16);
    const __m128i inTable = _mm_and_si128(_mm_cmpgt_epi32(j, _mm_set1_epi32(-1)),
                                          _mm_cmplt_epi32(j, _mm_set1_epi32(N)));
    const __m128i valid = _mm_and_si128(
        _mm_castps_si128(_mm_cmplt_ps(q, _mm_set1_ps(static_cast<float>(N)))), inTable);
    const __m128i index =
        _mm_or_si128(_mm_and_si128(valid, j), _mm_andnot_si128(valid, _mm_set1_epi32(N - 1)));
    alignas(16) int32_t at[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(at), index);
    const __m128 g = _mm_setr_ps(gain[at[0]], gain[at[1]], gain[at[2]], gain[at[3]]);
    const __m128 s = _mm_setr_ps(slope[at[0]], slope[at[1]], slope[at[2]], slope[at[3]]);
    const __m128 r = _mm_add_ps(g, _mm_mul_ps(_mm_sub_ps(q, _mm_cvtepi32_ps(j)), s));
    const __m128 ok = _mm_castsi128_ps(valid);
    return _mm_or_ps(_mm_and_ps(ok, r), _mm_andnot_ps(ok, _mm_set1_ps(gain[N - 1])));
}

// outputStage with saturation, for four values. The input is first limited
// to [-1, 1], which changes no result: the parabolas give exactly 1 at 1
// (2 - 1) and exactly -1 at -1 (1 + -2), and NaN becomes -1 as it does
// there (maxps returns its second operand for NaN). On the limited c both
// parabolas are then 2c - c*|c|: for c > 0 that is 2c - c*c; otherwise c*|c|
// is exactly -(c*c), and subtracting it gives exactly the sum c*c + 2c (for
// -0 and +0 alike: both give +0). Every float input gives the same bits.
inline __m128 saturateStage4(__m128 x) {
    const __m128 c = _mm_min_ps(_mm_max_ps(x, _mm_set1_ps(-1.0f)), _mm_set1_ps(1.0f));
    const __m128 magnitude = _mm_andnot_ps(_mm_set1_ps(-0.0f), c);
    return _mm_sub_ps(_mm_mul_ps(_mm_set1_ps(2.0f), c), _mm_mul_ps(c, magnitude));
}

// outputStage without saturation, for four values: the limits are the first
// operands of max and min, so that NaN passes through as it does there.
inline __m128 clipStage4(__m128 x) {
    return _mm_min_ps(_mm_set1_ps(1.0f), _mm_max_ps(_mm_set1_ps(-1.0f), x));
}
#endif

}  // namespace

CCompressor::CCompressor(float sampleRate) {
    tables_ = new (std::nothrow) dsp::TripleBuffer<Tables>();
    if (!tables_) return;
    setSamplerate(sampleRate);
    setRelease(0.1f);
    setAttack(0.1f);
    setPostamp(0.1f);
    setPreamp(0.5f);
    setAmount(0.1f);
    setSaturate(1.0f);
    Suspend();
}

CCompressor::~CCompressor() { delete tables_; }

void CCompressor::setPreamp(float v) {
    const float t = 2.0f * v;
    inputGain_ = v < 0.5f ? (k05 * t) / (1.0f - k95 * t) : t;
}

void CCompressor::setPostamp(float v) {
    outputGain_ = (k05 * v) / (1.0f - k95 * v);
    CalcLUT();
}

void CCompressor::setAmount(float v) {
    amount_ = v;
    CalcLUT();
}

float CCompressor::coefficient(float ms) const {
    if (ms < 1.0f) ms = 1.0f;
    return std::exp(-1.0f / (sampleRate_ * ms / 1000.0f));
}

void CCompressor::setAttack(float v) {
    float ms = 145.0f * v + 5.0f;
    if (ms < 1.0f) ms = 1.0f;
    attackTime_ = ms;
    attackCoef_ = coefficient(ms);
}

void CCompressor::setRelease(float v) {
    float ms = 145.0f * v + 5.0f;
    if (ms < 1.0f) ms = 1.0f;
    releaseTime_ = ms;
    releaseCoef_ = coefficient(ms);
}

void CCompressor::setSaturate(float v) { saturate_ = v > 0.5f; }

void CCompressor::setSamplerate(float rate) {
    sampleRate_ = rate;
    attackCoef_ = coefficient(attackTime_);
    releaseCoef_ = coefficient(releaseTime_);
}

void CCompressor::Suspend() {
    envelope_ = 0.0f;
    level_ = 0.0f;
}

void CCompressor::CalcLUT() {
    if (!tables_) return;
    tables_->update([this](Tables& t) {
        // The curve's amount is scaled here, from the one value the display
        // shows: a scaled copy stored beside it could come from another
        // thread's call.
        buildTables(t, 0.995f * amount_, outputGain_);
        return true;
    });
}

// Output level y = K*c / (d*c + 1) for input level x, where the knee curve
// c = (x^2 + 10x) / (x^2 + 9x + 1) rises from 0 to 1 with slope 10 at 0.
// d = 2a / (1 - a) runs from 0 (amount 0) to 398 (amount 1) and flattens the
// curve; K = 0.5*p*(d + 1) puts full level (x = 1) at 0.5*p whatever the
// amount. Each entry is the gain factor y / x. Entry 0 would divide by zero,
// so it repeats entry 1.
void CCompressor::buildTables(Tables& t, float a, float p) {
    constexpr int N = kTableSize;
    const float d = (2.0f * a) / (1.0f - a);
    const float K = (0.5f * p) * (d + 1.0f);
    const float divisor = static_cast<float>(N - 2);
    for (int i = 0; i <= N - 2; ++i) {
        const float x = (i == 0 ? 1.0f : static_cast<float>(i)) / divisor;
        const float c = (x * x + 10.0f * x) / (x * x + 9.0f * x + 1.0f);
        t.gain[i] = ((K * c) / (d * c + 1.0f)) / x;
    }
    t.gain[N - 1] = t.gain[N - 2];
    for (int i = 0; i <= N - 2; ++i) t.slope[i] = t.gain[i + 1] - t.gain[i];
    t.slope[N - 1] = 0.0f;
}

// The envelope and level recursions carry a dependency from frame to frame
// that nothing can shorten; everything else in a frame (peak, gain lookup,
// output stage) is independent of the other frames. So the loop works on
// groups of four frames: the peaks of a group are formed four at a time, the
// recursions step through its four frames, and the lookup and output stage
// run four frames at a time for the group two back, whose levels were ready
// long ago, so that this work fills the gaps of the recursion instead of
// queueing behind it. Every value is computed by the same float and double
// operations in the same order as frame by frame (the last stage recomputes
// ig*in exactly as the peak did); only the order in which independent frames
// are finished changes. No branch depends on the signal: the attack-or-
// release test selects the coefficient by mask, and the output stage is
// built from max, min and one formula (see saturateStage4). Frames beyond
// the last whole group, and every frame without SSE2, take the plain loop.
// The denormal check stays after the block's last frame.
template <bool Accumulate>
void CCompressor::run(float** inputs, float** outputs, int32_t frames) {
    if (!tables_) return;
    const Tables& t = tables_->acquire();
    const float* gain = t.gain;
    const float* slope = t.slope;
    const float* in0 = inputs[0];
    const float* in1 = inputs[1];
    float* out0 = outputs[0];
    float* out1 = outputs[1];
    const float ig = inputGain_;
    const float ac = attackCoef_;
    const float rc = releaseCoef_;
    const bool sat = saturate_;
    float env = envelope_;
    float lev = level_;

    int32_t i = 0;
#if defined(__SSE2__)
    if (frames >= 4) {
        const __m128 igv = _mm_set1_ps(ig);
        const __m128 magnitude = _mm_castsi128_ps(_mm_set1_epi32(0x7fffffff));
        const __m128 acv = _mm_set_ss(ac);
        const __m128 rcv = _mm_set_ss(rc);
        const __m128 smooth = _mm_set_ss(0.001f);
        __m128 e = _mm_set_ss(env);
        __m128 l = _mm_set_ss(lev);

        // Gain and output stage of the four frames from `at` on. Reads its
        // inputs before it writes, so in-place buffers are safe: the group's
        // inputs are not read again, and later groups are not written yet.
        const auto finish = [&](int32_t at, __m128 levels) {
            const __m128 g = lookupGain4(gain, slope, levels);
            const __m128 xL = _mm_mul_ps(_mm_mul_ps(igv, _mm_loadu_ps(in0 + at)), g);
            const __m128 xR = _mm_mul_ps(_mm_mul_ps(igv, _mm_loadu_ps(in1 + at)), g);
            const __m128 L = sat ? saturateStage4(xL) : clipStage4(xL);
            const __m128 R = sat ? saturateStage4(xR) : clipStage4(xR);
            if (Accumulate) {
                _mm_storeu_ps(out0 + at, _mm_add_ps(_mm_loadu_ps(out0 + at), L));
                _mm_storeu_ps(out1 + at, _mm_add_ps(_mm_loadu_ps(out1 + at), R));
            } else {
                _mm_storeu_ps(out0 + at, L);
                _mm_storeu_ps(out1 + at, R);
            }
        };

        const int32_t groups = frames / 4;
        __m128 previous = _mm_setzero_ps();  // levels of the group one back
        __m128 older = _mm_setzero_ps();     // and of the group two back
        for (int32_t k = 0; k < groups; ++k) {
            const int32_t at = 4 * k;
            // v = max(|ig*L|, |ig*R|): maxps picks its first operand only
            // when it is the greater, as aL > aR ? aL : aR does.
            __m128 v = _mm_max_ps(_mm_and_ps(magnitude, _mm_mul_ps(igv, _mm_loadu_ps(in0 + at))),
                                  _mm_and_ps(magnitude, _mm_mul_ps(igv, _mm_loadu_ps(in1 + at))));
            __m128 step[4];
            for (int f = 0; f < 4; ++f) {
                const __m128 attack = _mm_cmplt_ss(e, v);
                const __m128 coef =
                    _mm_or_ps(_mm_and_ps(attack, acv), _mm_andnot_ps(attack, rcv));
                // (env - v)*coef + v: the sum in the operand order the plain
                // expression compiles to, so that even a NaN keeps its bits.
                e = _mm_add_ss(_mm_mul_ss(_mm_sub_ss(e, v), coef), v);
                l = _mm_add_ss(l, _mm_mul_ss(_mm_sub_ss(e, l), smooth));
                step[f] = l;
                v = _mm_shuffle_ps(v, v, _MM_SHUFFLE(0, 3, 2, 1));  // next frame's peak
            }
            const __m128 levels = _mm_movelh_ps(_mm_unpacklo_ps(step[0], step[1]),
                                                _mm_unpacklo_ps(step[2], step[3]));
            if (k >= 2) finish(at - 8, older);
            older = previous;
            previous = levels;
        }
        if (groups >= 2) finish(4 * (groups - 2), older);
        finish(4 * (groups - 1), previous);
        env = _mm_cvtss_f32(e);
        lev = _mm_cvtss_f32(l);
        i = 4 * groups;
    }
#endif
    for (; i < frames; ++i) {
        float L = ig * in0[i];
        float R = ig * in1[i];
        const float aL = std::fabs(L);
        const float aR = std::fabs(R);
        const float v = aL > aR ? aL : aR;
        const float coef = env < v ? ac : rc;
        env = v + (env - v) * coef;
        lev = lev + (env - lev) * 0.001f;
        const float g = lookupGain(gain, slope, lev);
        L = outputStage(L * g, sat);
        R = outputStage(R * g, sat);
        if (Accumulate) {
            out0[i] += L;
            out1[i] += R;
        } else {
            out0[i] = L;
            out1[i] = R;
        }
    }

    // Keeps the recursions from crawling through denormals during silence
    // (the level smoother would otherwise stall on a denormal for good).
    if (zeroOrDenormal(env)) env = 0.0f;
    if (zeroOrDenormal(lev)) lev = 0.0f;
    envelope_ = env;
    level_ = lev;
}

void CCompressor::process(float** inputs, float** outputs, int32_t frames) {
    run<true>(inputs, outputs, frames);
}

void CCompressor::processReplacing(float** inputs, float** outputs, int32_t frames) {
    run<false>(inputs, outputs, frames);
}
